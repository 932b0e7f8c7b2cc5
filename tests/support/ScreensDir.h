#pragma once
// Where the tests put their pictures: the screens/ folder of the build tree, never the
// current directory, which may be a source checkout where they would get committed.

#include <QString>

// $KS_BUILD_DIR/screens as ctest sets it; a test program started by hand, without the
// variable or with a relative one, uses the build tree it was built in. The folder is made.
QString ScreensDir();

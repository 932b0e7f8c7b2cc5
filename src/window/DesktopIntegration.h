#pragma once
// What the program brings to the desktop besides its window: its icon, and the toolkit's own
// texts (context menus, standard buttons) in Hungarian like the rest of the window.

#include <QIcon>

class QApplication;
class QCoreApplication;

// The program's icon, drawn from the scalable icon that the package installs; it is built
// into the program, so it does not depend on where the program runs from.
QIcon ProgramIcon();

// Loads the toolkit's Hungarian texts where Debian's translations (qt6-translations-l10n) are
// installed; true when they were found. Without them the toolkit's texts stay in English.
bool LoadToolkitTranslation(QCoreApplication &app);

// Both, and the name of the desktop entry that the package installs.
void IntegrateWithDesktop(QApplication &app);

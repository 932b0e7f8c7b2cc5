#pragma once
// The console's operating mode: which commands act, and what the line is used for.

#include <QtGlobal>

enum TMode : quint8 { mdIdle = 0, mdProfileList = 1, mdScan = 2, mdRepeat = 3, mdAnswer = 4 };

/*
 * PlugInUi gives the view set by SetPlugInUi, else the built-in one.
 */
#include "plugin/plugin_ui.h"

namespace {
CPlugInUi* replacement;
}

CPlugInUi& PlugInUi() { return replacement ? *replacement : BuiltInPlugInUi(); }

void SetPlugInUi(CPlugInUi* ui) { replacement = ui; }

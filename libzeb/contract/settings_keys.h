// The settings keys the device library reads (the registry on Windows,
// text files on Linux).
#pragma once

// Machine-wide: the overscan widening of product-2 cameras and, on Linux,
// the vendor ids of the maker's USB devices.
inline constexpr char ZEB_MACHINE_SETTINGS_KEY[] = "SOFTWARE\\Corvane Instrumentation\\libzeb";

// The camera plug-in's own key (per user) is the plug-in's: plugin/ccd_plug.h.

// The settings keys the system reads and writes (the registry on Windows,
// text files on Linux).
#pragma once

// Machine-wide: the overscan widening of product-2 cameras and, on Linux,
// the vendor ids of the maker's USB devices.
inline constexpr char ZEB_MACHINE_SETTINGS_KEY[] = "SOFTWARE\\Corvane Instrumentation\\libzeb";

// Per user: the camera plug-in's settings.
inline constexpr char ZEB_PLUGIN_SETTINGS_KEY[] = "Software\\Corvane Instrumentation\\CCDPlugZEB";

// The extension block's default bodies: what the host gets from a plug-in
// that does not serve a slot.  None touches the object.
#include "plugin/advanced_plugin.h"

void CAdvancedPlugIn::Extension20() {}
// No extension flags are set.
int CAdvancedPlugIn::GetExtensionFlags() { return 0; }
bool CAdvancedPlugIn::Extension22(HostWord, HostWord, HostWord) { return false; }
// The int slots differ in their answer when not served: some give -1, others 0 or 1. Each slot's
// own default has to be kept when overriding.
int CAdvancedPlugIn::Extension23(HostWord, HostWord) { return -1; }
int CAdvancedPlugIn::Extension24(HostWord) { return -1; }
void CAdvancedPlugIn::Extension25(HostWord) {}
// All sixteen bits set.
uint16_t CAdvancedPlugIn::Extension26() { return 0xFFFF; }
// Shows nothing, and the text argument is never read.
void CAdvancedPlugIn::ShowAdvancedFeatures(void*, HostWord, const HostText*) {}
bool CAdvancedPlugIn::Extension28(HostWord) { return false; }
bool CAdvancedPlugIn::Extension29(HostWord, HostWord, HostWord, HostWord, HostWord, HostWord)
{
    return false;
}
int CAdvancedPlugIn::Extension30(HostWord) { return 0; }
double CAdvancedPlugIn::Extension31(HostWord) { return 0.0; }
int CAdvancedPlugIn::Extension32(HostWord, HostWord) { return 0; }
int CAdvancedPlugIn::Extension33(HostWord, HostWord, HostWord) { return -1; }
void CAdvancedPlugIn::Extension34(HostWord) {}
int CAdvancedPlugIn::Extension35(HostWord) { return 1; }
int CAdvancedPlugIn::Extension36(HostWord, HostWord) { return -1; }
int CAdvancedPlugIn::Extension37(HostWord) { return -1; }
int CAdvancedPlugIn::Extension38(HostWord) { return 0; }
void CAdvancedPlugIn::Extension39(HostWord) {}
void CAdvancedPlugIn::Extension40(HostWord, HostWord) {}
bool CAdvancedPlugIn::Extension41(HostWord) { return false; }
int CAdvancedPlugIn::Extension42(HostWord, HostWord) { return 0; }
void CAdvancedPlugIn::Extension43(HostWord) {}
// Leaves the buffer untouched, so whatever the caller put there stays as it was.
void CAdvancedPlugIn::GetReadoutModes(char*, int) {}
int CAdvancedPlugIn::Extension45() { return 1; }
// Like the other bodies here, it ignores its arguments and returns a fixed value.
int CAdvancedPlugIn::Extension46(HostWord) { return 0; }

// The host's extension block: slots 20 to 46, appended to the base table,
// each with the body the host expects from a plug-in that does not serve it.
// No data.
//
// Each argument is one word of the host's 32-bit call (a double the host
// passes takes two), so on 32-bit Windows every slot pops exactly the bytes
// the host pushed.  Only the slots a plug-in overrides have names that say
// what they do; the others are named by their slot.
#pragma once

#include <cstdint>

#include "plugin/host_interface.h"

// The host's text object passed to slot 27: a string object whose first
// member points at its NUL-terminated characters.
struct HostText {
    const char* text;
};

using HostWord = intptr_t;  // one argument word of the host's call

class CAdvancedPlugIn : public CTarvexCCDPlugIn {
public:
    /* 20 */ virtual void Extension20();
    /* 21 */ virtual int GetExtensionFlags();
    /* 22 */ virtual bool Extension22(HostWord, HostWord, HostWord);
    /* 23 */ virtual int Extension23(HostWord, HostWord);
    /* 24 */ virtual int Extension24(HostWord);
    /* 25 */ virtual void Extension25(HostWord);
    /* 26 */ virtual uint16_t Extension26();
    /* 27 */ virtual void ShowAdvancedFeatures(void* parent_window, HostWord ignored,
                                               const HostText* text);
    /* 28 */ virtual bool Extension28(HostWord);
    /* 29 */ virtual bool Extension29(HostWord, HostWord, HostWord, HostWord, HostWord, HostWord);
    /* 30 */ virtual int Extension30(HostWord);
    /* 31 */ virtual double Extension31(HostWord);
    /* 32 */ virtual int Extension32(HostWord, HostWord);
    /* 33 */ virtual int Extension33(HostWord, HostWord, HostWord);
    /* 34 */ virtual void Extension34(HostWord);
    /* 35 */ virtual int Extension35(HostWord);
    /* 36 */ virtual int Extension36(HostWord, HostWord);
    /* 37 */ virtual int Extension37(HostWord);
    /* 38 */ virtual int Extension38(HostWord);
    /* 39 */ virtual void Extension39(HostWord);
    /* 40 */ virtual void Extension40(HostWord, HostWord);
    /* 41 */ virtual bool Extension41(HostWord);
    /* 42 */ virtual int Extension42(HostWord, HostWord);
    /* 43 */ virtual void Extension43(HostWord);
    /* 44 */ virtual void GetReadoutModes(char* buffer, int size);
    /* 45 */ virtual int Extension45();
    /* 46 */ virtual int Extension46(HostWord);

protected:
    CAdvancedPlugIn() = default;
    ~CAdvancedPlugIn() = default;  // not virtual, as in the base
};

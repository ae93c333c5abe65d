// indi_fake_wheel: an INDI "filter wheel" of another maker, as the camera
// driver meets it when it listens to FILTER_SLOT and FILTER_NAME.  It
// publishes whatever slot and state a test asks for through its FAKE_SLOT
// property (SLOT, and STATE: 0 idle, 1 ok, 2 busy, 3 alert), however odd.
#include <cstring>

#include <libindi/indidevapi.h>
#include <libindi/indidriver.h>

namespace {

const char device[] = "Fake Wheel";

INumber slot_n[1];
INumberVectorProperty slot_np;
IText name_t[3];
ITextVectorProperty name_tp;
INumber fake_n[2];
INumberVectorProperty fake_np;

void fill()
{
    static bool filled = false;
    if (filled)
        return;
    filled = true;
    IUFillNumber(&slot_n[0], "FILTER_SLOT_VALUE", "Filter", "%3.0f", 1, 3, 1, 1);
    IUFillNumberVector(&slot_np, slot_n, 1, device, "FILTER_SLOT", "Filter Slot", "Main", IP_RW, 60,
                       IPS_IDLE);
    IUFillText(&name_t[0], "FILTER_SLOT_NAME_1", "Filter#1", "Red");
    IUFillText(&name_t[1], "FILTER_SLOT_NAME_2", "Filter#2", "Green");
    IUFillText(&name_t[2], "FILTER_SLOT_NAME_3", "Filter#3", "Blue");
    IUFillTextVector(&name_tp, name_t, 3, device, "FILTER_NAME", "Filter", "Main", IP_RW, 60,
                     IPS_IDLE);
    IUFillNumber(&fake_n[0], "SLOT", "Slot", "%3.0f", -100, 100, 1, 1);
    IUFillNumber(&fake_n[1], "STATE", "State", "%1.0f", 0, 3, 1, 0);
    IUFillNumberVector(&fake_np, fake_n, 2, device, "FAKE_SLOT", "Publish", "Main", IP_RW, 60,
                       IPS_IDLE);
}

}  // namespace

void ISGetProperties(const char* dev)
{
    if (dev && std::strcmp(dev, device))
        return;
    fill();
    IDDefNumber(&slot_np, nullptr);
    IDDefText(&name_tp, nullptr);
    IDDefNumber(&fake_np, nullptr);
}

void ISNewNumber(const char* dev, const char* name, double* values, char* names[], int n)
{
    if (!dev || std::strcmp(dev, device) || std::strcmp(name, fake_np.name))
        return;
    fill();
    IUUpdateNumber(&fake_np, values, names, n);
    slot_n[0].value = fake_n[0].value;
    slot_np.s = IPState(int(fake_n[1].value));
    IDSetNumber(&slot_np, nullptr);
    fake_np.s = IPS_OK;
    IDSetNumber(&fake_np, nullptr);
}

void ISNewText(const char*, const char*, char*[], char*[], int) {}
void ISNewSwitch(const char*, const char*, ISState*, char*[], int) {}
void ISNewBLOB(const char*, const char*, int[], int[], char*[], char*[], char*[], int) {}
void ISSnoopDevice(XMLEle*) {}

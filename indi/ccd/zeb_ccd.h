// indi_zeb_ccd: a libzeb camera as an INDI CCD ("ZEB CCD").  The exposure
// is watched and the image downloaded from INDI's timer, a slice of rows
// per tick, so the driver answers its clients (an abort, a cooler change)
// while a frame comes in.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <libindi/indiccd.h>

#include "indi/zeb_driver.h"

class ZebCCD : public zeb_indi::Driver<INDI::CCD> {
public:
    ZebCCD();

    const char* getDefaultName() override { return "ZEB CCD"; }
    bool initProperties() override;
    bool updateProperties() override;
    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[],
                     int n) override;
    bool ISSnoopDevice(XMLEle* root) override;

protected:
    bool Connect() override;
    bool Disconnect() override;
    int SetTemperature(double temperature) override;
    bool StartExposure(float duration) override;
    bool AbortExposure() override;
    bool UpdateCCDFrame(int x, int y, int w, int h) override;
    bool UpdateCCDBin(int hor, int ver) override;
    void TimerHit() override;
    void addFITSKeywords(INDI::CCDChip* chip) override;
    bool saveConfigItems(FILE* fp) override;
    void DeviceChosen() override;

private:
    // waiting: for the camera, which another program holds.
    enum class Phase { idle, waiting, exposing, downloading };

    bool begin_exposure(float duration);
    void take_camera_when_free();
    void release_camera();
    void reopen();
    void read_identity();
    int probe_max_bin();
    void read_modes();
    void poll_exposure();
    void download_rows();
    void poll_cooler();
    void fail_exposure(const char* doing, int error);
    void schedule();
    void settle_filter_slot();

    zeb_handle camera_ = -1;
    std::string model_, serial_, sensor_;
    int32_t firmware_ = 0;
    int32_t origin_x_ = 0, origin_y_ = 0;  // the visible area's corner on the sensor
    int max_bin_ = 1;
    bool has_cooler_ = false;
    bool has_power_ = false;
    double set_point_ = 0;
    bool set_point_known_ = false;
    double cooler_power_ = 0;
    std::vector<std::string> modes_;
    int mode_ = 0;

    // The filter wheel the camera listens to: the slot it last published
    // and whether it said the wheel stands there (not moving, no alert).
    int snooped_slot_ = -1;
    bool slot_settled_ = false;

    // The exposure on its way.  The camera's lock is held from its settings
    // to the end of its download, so another program waits meanwhile.
    Phase phase_ = Phase::idle;
    bool holding_ = false;
    float waiting_duration_ = 0;  // the exposure waiting for the camera
    int columns_ = 0, rows_ = 0, next_row_ = 0;
    int32_t last_remaining_ = -1;
    uint32_t last_status_ = 0;
    std::chrono::steady_clock::time_point last_change_{};
    std::chrono::steady_clock::time_point next_cooler_poll_{};

    INumber CoolerPowerN[1]{};
    INumberVectorProperty CoolerPowerNP{};
    std::vector<ISwitch> ModeS;
    ISwitchVectorProperty ModeSP{};
    IText InfoT[4]{};
    ITextVectorProperty InfoTP{};
};

// A camera as Alpaca's ICameraV4.  An exposure runs on the camera's own
// thread in small steps (a status poll, a strip of rows) under the device
// lock, which it holds from the start of the exposure to the last row, so
// that other programs wait while requests of this server's clients still
// get their turn between the steps.  The image is kept for ImageArray until
// the next exposure starts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alpaca/device.h"
#include "alpaca/image.h"

namespace alpaca {

class Camera : public Device {
public:
    Camera(Identity identity, Settings& settings);
    ~Camera() override;

    // The image of the last exposure; null with *why_not set when there
    // is none (no exposure yet, one under way, or one that failed).
    std::shared_ptr<const Image> image(Outcome* why_not);
    // The last image as a stretched PNG for people, at most 1024 pixels
    // across; null when there is none.
    std::shared_ptr<const std::vector<unsigned char>> preview_png();

    // What the setup page shows.
    struct Status {
        bool connected = false;
        std::string sensor;
        int32_t width = 0, height = 0;
        double pixel_width = 0, pixel_height = 0;
        int max_bin = 1;
        std::optional<double> temperature, cooler_power, set_point;
        bool has_cooler = false, cooler_on = false;
        int state = 0;  // CameraState
        std::string problem;
        bool has_image = false;
        int32_t image_width = 0, image_height = 0;
        std::string image_start;
        double image_seconds = 0;
    };
    Status status();
    // The setup page's cooler settings: the set point, and whether the
    // cooler holds it.
    Outcome set_cooler(double set_point, bool on);

protected:
    int on_open(zeb_handle handle, std::string* doing) override;
    void on_close() override;
    int interface_version() const override { return 4; }
    nlohmann::json state_items() override;

private:
    enum class Phase { idle, exposing, downloading, failed };

    // Members.
    Outcome start_exposure(const Parameters& p);
    Outcome abort_exposure();
    Outcome stop_exposure();
    Outcome camera_state();
    Outcome percent_completed();
    Outcome temperature();
    Outcome cooler_power();
    Outcome put_cooler_on(bool on);
    Outcome put_set_point(double degrees);
    Outcome put_readout_mode(int32_t mode);
    Outcome put_binning(bool x, int32_t bin);
    Outcome put_frame(int32_t* field, int32_t value, int32_t lowest, const char* name);

    // The exposure's steps, on the camera's thread.
    std::optional<std::chrono::milliseconds> step();
    std::optional<std::chrono::milliseconds> poll_exposure(zeb_handle handle);
    std::optional<std::chrono::milliseconds> download_rows(zeb_handle handle);
    void fail_exposure(zeb_handle handle, const Outcome& why);
    void release_lock(zeb_handle handle);
    int camera_state_locked() const;
    Outcome apply_set_point(double degrees);
    void save_set_point();

    // Learned when connecting.
    int32_t visible_x_ = 0, visible_y_ = 0, width_ = 0, height_ = 0;
    double pixel_width_ = 0, pixel_height_ = 0;
    int max_bin_ = 1;
    bool has_cooler_ = false, has_power_ = false, can_stop_ = false;
    std::string sensor_;
    std::vector<std::string> modes_;
    int32_t mode_ = 0;

    // The client's settings for the next exposure, in binned pixels.
    int32_t bin_x_ = 1, bin_y_ = 1, start_x_ = 0, start_y_ = 0, num_x_ = 0, num_y_ = 0;
    // The cooler.
    std::optional<double> set_point_;
    bool cooler_on_ = false;

    // The exposure.
    Phase phase_ = Phase::idle;
    int waiting_state_ = 2;  // the camera's own: waiting (1), exposing (2) or reading (3)
    zeb_handle exposure_handle_ = -1;
    bool locked_ = false;  // the device lock is held for the exposure
    double seconds_ = 0;
    std::chrono::steady_clock::time_point started_{}, stopped_{}, last_change_{};
    bool stop_requested_ = false;
    int32_t last_remaining_ = -1;
    uint32_t last_status_ = 0;
    std::shared_ptr<Image> incoming_;
    int32_t next_row_ = 0;
    std::vector<uint16_t> strip_;
    std::optional<std::string> last_start_;  // FITS-format UTC time
    std::optional<double> last_duration_;
    std::shared_ptr<const Image> image_;
    Outcome failure_;
    std::shared_ptr<const std::vector<unsigned char>> preview_;
    std::shared_ptr<const Image> preview_of_;
};

}  // namespace alpaca

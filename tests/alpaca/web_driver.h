// A browser for the tests: headless Chromium driven through chromedriver's
// WebDriver protocol (HTTP and JSON), started on a free loopback port with
// a fresh profile and ended with the test.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

class WebDriver {
public:
    WebDriver();
    ~WebDriver();
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    // Empty when the browser is ready, else why not.
    const std::string& problem() const { return problem_; }

    void open(const std::string& url);
    // The WebDriver id of the element a CSS selector finds ("" when none).
    std::string find(const std::string& css);
    std::string text(const std::string& css);
    void type(const std::string& css, const std::string& text);  // replaces what is there
    void click(const std::string& css);
    nlohmann::json run_script(const std::string& script);
    // The window as a PNG file.
    std::string screenshot();

private:
    nlohmann::json command(const std::string& method, const std::string& path,
                           const nlohmann::json& body = nullptr);

    TempDir profile_;
    pid_t driver_ = -1;
    int port_ = 0;
    std::unique_ptr<httplib::Client> http_;
    std::string session_;
    std::string problem_;
};

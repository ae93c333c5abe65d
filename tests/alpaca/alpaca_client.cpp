/*
 * Wraps an httplib client on loopback in calls shaped like an Alpaca client's. get and put build
 * /api/v1/ requests that carry a fixed ClientID and a transaction ID that rises with every call.
 * Both record the HTTP status and parse the body as JSON. value and ok add gtest checks on top:
 * the answer must be an object whose ErrorNumber is 0. raw_get and raw_put send requests
 * unchanged, and number_of reads the management device list to find a device's number.
 */
#include "alpaca/alpaca_client.h"

#include <gtest/gtest.h>

AlpacaClient::AlpacaClient(int port) : http_("127.0.0.1", port)
{
    // A 60-second read timeout lets slow device actions answer before the request fails.
    http_.set_read_timeout(60, 0);
    http_.set_keep_alive(true);
}

nlohmann::json AlpacaClient::get(const std::string& path, const std::string& query)
{
    // As the third call, get("camera/0/connected", "x=1") targets
    // /api/v1/camera/0/connected?ClientID=7&ClientTransactionID=3&x=1.
    const std::string target = "/api/v1/" + path +
                               "?ClientID=7&ClientTransactionID=" + std::to_string(++transaction_) +
                               (query.empty() ? "" : "&" + query);
    auto r = http_.Get(target);
    // Status 0 means no response at all, which separates a transport failure from an HTTP error in
    // last_status.
    status_ = r ? r->status : 0;
    if (!r || r->status != 200)
        return nullptr;
    // Parsing without exceptions turns an invalid body into a discarded value, which is_object
    // rejects, instead of a throw.
    return nlohmann::json::parse(r->body, nullptr, false);
}

nlohmann::json AlpacaClient::put(const std::string& path,
                                 const std::map<std::string, std::string>& form)
{
    httplib::Params params(form.begin(), form.end());
    params.emplace("ClientID", "7");
    // This shares the counter with get, so IDs rise across both methods.
    params.emplace("ClientTransactionID", std::to_string(++transaction_));
    auto r = http_.Put(("/api/v1/" + path).c_str(), params);
    status_ = r ? r->status : 0;
    if (!r || r->status != 200)
        return nullptr;
    return nlohmann::json::parse(r->body, nullptr, false);
}

httplib::Result AlpacaClient::raw_get(const std::string& target, const httplib::Headers& headers)
{
    return http_.Get(target, headers);
}

httplib::Result AlpacaClient::raw_put(const std::string& target, const std::string& body)
{
    return http_.Put(target.c_str(), body, "application/x-www-form-urlencoded");
}

nlohmann::json AlpacaClient::value(const std::string& path)
{
    const nlohmann::json j = get(path);
    EXPECT_TRUE(j.is_object()) << path << ": HTTP " << status_;
    if (!j.is_object())
        return nullptr;
    // A missing ErrorNumber reads as -1, so it fails the check.
    EXPECT_EQ(j.value("ErrorNumber", -1), 0) << path << ": " << j.value("ErrorMessage", "");
    return j.contains("Value") ? j["Value"] : nullptr;
}

void AlpacaClient::ok(const std::string& path, const std::map<std::string, std::string>& form)
{
    const nlohmann::json j = put(path, form);
    // ASSERT leaves only this function on failure, so the caller's test carries on.
    ASSERT_TRUE(j.is_object()) << path << ": HTTP " << status_;
    EXPECT_EQ(j.value("ErrorNumber", -1), 0) << path << ": " << j.value("ErrorMessage", "");
}

int number_of(AlpacaClient& client, const std::string& type, const std::string& name)
{
    auto r = client.raw_get("/management/v1/configureddevices");
    if (!r)
        return -1;
    const nlohmann::json all = nlohmann::json::parse(r->body, nullptr, false);
    if (!all.is_object() || !all.contains("Value"))
        return -1;
    // The first match wins. The name must follow a space in DeviceName, so "Sim zebcam0" matches
    // "zebcam0".
    for (const auto& d : all["Value"])
        if (d["DeviceType"] == type &&
            d["DeviceName"].get<std::string>().find(" " + name) != std::string::npos)
            return d["DeviceNumber"].get<int>();
    return -1;
}

#include "tools/zeb/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace cli {
namespace {

// "<path>.part-<random>": beside the final name, so the rename stays on one
// file system; unlikely to meet another writer's.
std::string temporary_name(const std::string& path)
{
    std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%08x", unsigned(random()));
    return path + suffix;
}

bool write_bytes(const std::string& path, const std::vector<unsigned char>& bytes,
                 std::string* error)
{
    errno = 0;
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (out)
        out.close();
    if (!out) {
        *error = errno ? std::strerror(errno) : "write failed";
        return false;
    }
    return true;
}

}  // namespace

std::string numbered_name(const std::string& path, int index, int count)
{
    if (count <= 1)
        return path;
    const size_t slash = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        dot = path.size();  // no extension (a leading dot names a hidden file)
    const int digits = std::max(3, int(std::to_string(count).size()));
    char number[32];
    std::snprintf(number, sizeof number, "-%0*d", digits, index);
    return path.substr(0, dot) + number + path.substr(dot);
}

bool write_whole_file(const std::string& path, const std::vector<unsigned char>& bytes,
                      std::string* error)
{
    const std::string temporary = temporary_name(path);
    std::error_code ignored;
    if (!write_bytes(temporary, bytes, error)) {
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code failed;
    std::filesystem::rename(temporary, path, failed);
    if (failed) {
        *error = failed.message();
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

bool can_write_beside(const std::string& path, std::string* error)
{
    const std::string probe = temporary_name(path);
    const bool ok = write_bytes(probe, {}, error);
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return ok;
}

}  // namespace cli

/*
 * Every entry point starts with target_of, which resolves where a name leads. A regular file
 * resolves to its canonical path, so a link to it is kept. A FIFO or character device is written
 * through its name, a refused kind returns a message, and a dangling chain of links is followed to
 * the final name. Files that are not written through go via rename_into_place. There the content
 * is made under a random ".part-" name and renamed over the target, and the temporary is removed
 * on any failure. can_write_output and same_file reuse the same resolution.
 */
#include "tools/zeb/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace cli {
namespace {

namespace fs = std::filesystem;

// "<path>.part-<random>": beside the final name, so the rename stays on one
// file system; unlikely to meet another writer's.
std::string temporary_name(const std::string& path)
{
    std::random_device random;
    char suffix[32];
    // One draw gives eight hex digits, so the name is "img.fits" followed by ".part-" and eight
    // hex digits.
    std::snprintf(suffix, sizeof suffix, ".part-%08x", unsigned(random()));
    return path + suffix;
}

bool write_bytes(const std::string& path, const unsigned char* bytes, size_t size,
                 std::string* error)
{
    // errno is cleared so that a failure without a system error reports "write failed" instead of
    // a stale errno.
    errno = 0;
    std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    // close() flushes the stream, and a failing flush or close sets the stream's failbit, so the
    // check after it also covers data still buffered.
    if (out)
        out.close();
    if (!out) {
        *error = errno ? std::strerror(errno) : "write failed";
        return false;
    }
    return true;
}

// Where a name leads: what is there, and the path to write to.
struct Target {
    fs::file_type type = fs::file_type::not_found;
    std::string path;
    std::string problem;  // set when it cannot be written at all
};

Target target_of(const std::string& name)
{
    std::error_code failed;
    // Errors go to `failed` instead of throwing.
    const fs::file_status status = fs::status(name, failed);  // through links
    switch (status.type()) {
    case fs::file_type::regular: {
        // Renamed over the file itself, so that a link to it stays a link.
        const fs::path real = fs::canonical(name, failed);
        return {status.type(), failed ? name : real.string(), ""};
    }
    case fs::file_type::fifo:
    case fs::file_type::character:
        // Written through the name; the system follows the links.
        return {status.type(), name, ""};
    case fs::file_type::directory:
        return {status.type(), name, "it is a directory"};
    case fs::file_type::block:
        return {status.type(), name,
                "it is a block device (only files, FIFOs and character devices are written)"};
    case fs::file_type::not_found:
        break;
    case fs::file_type::none:
        // Not even looked at (a loop of links, a part of the path that is
        // no directory, no permission to look).
        if (failed && failed != std::errc::no_such_file_or_directory)
            return {status.type(), name, failed.message()};
        break;
    // For example a socket.
    default:
        return {status.type(), name, "it is neither a file nor a FIFO nor a character device"};
    }
    // Nothing there: a link that points nowhere yet leads to the name the
    // file is to get.
    fs::path at = name;
    // At most 40 links are followed. A relative target is resolved against the link's own
    // directory, so "night/out.fits" pointing to "../raw/a.fits" leads to "night/../raw/a.fits".
    // The walk stops at a name that is no link, or at a read error.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, failed)); ++hops) {
        const fs::path to = fs::read_symlink(at, failed);
        if (failed)
            break;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return {fs::file_type::not_found, at.string(), ""};
}

bool rename_into_place(const std::string& path,
                       const std::function<bool(const std::string&, std::string*)>& make,
                       std::string* error)
{
    const std::string temporary = temporary_name(path);
    std::error_code ignored;
    if (!make(temporary, error)) {
        // Removal errors are ignored so that *error keeps the cause reported by `make`.
        fs::remove(temporary, ignored);
        return false;
    }
    std::error_code failed;
    // The rename replaces a file already at `path`.
    fs::rename(temporary, path, failed);
    if (failed) {
        *error = failed.message();
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace

std::string numbered_name(const std::string& path, int index, int count)
{
    // Examples: ("m31.fits", 3, 12) gives "m31-003.fits", and a count of 1500 gives four digits,
    // "-0003". ".hidden" and "dir.d/frame" have no extension, so the number is appended:
    // ".hidden-001".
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
    return write_whole_file(path, bytes.data(), bytes.size(), error);
}

bool write_whole_file(const std::string& path, const unsigned char* bytes, size_t size,
                      std::string* error)
{
    const Target target = target_of(path);
    if (!target.problem.empty()) {
        *error = target.problem;
        return false;
    }
    // A FIFO or character device gets the bytes directly, with no temporary file.
    if (target.type == fs::file_type::fifo || target.type == fs::file_type::character)
        return write_bytes(target.path, bytes, size, error);
    return rename_into_place(
        target.path,
        [&](const std::string& name, std::string* e) { return write_bytes(name, bytes, size, e); },
        error);
}

bool written_through(const std::string& path)
{
    const fs::file_type type = target_of(path).type;
    return type == fs::file_type::fifo || type == fs::file_type::character;
}

bool make_whole_file(const std::string& path,
                     const std::function<bool(const std::string& name, std::string* error)>& make,
                     std::string* error)
{
    const Target target = target_of(path);
    if (!target.problem.empty()) {
        *error = target.problem;
        return false;
    }
    // `make` writes by name, so a target that must be written through is refused.
    if (target.type == fs::file_type::fifo || target.type == fs::file_type::character) {
        *error = "it is written through its name, not made by name";
        return false;
    }
    return rename_into_place(target.path, make, error);
}

bool can_write_output(const std::string& path, std::string* error)
{
    const Target target = target_of(path);
    if (!target.problem.empty()) {
        *error = target.problem;
        return false;
    }
    // A FIFO is not opened, since opening it for writing waits for a reader.
    if (target.type == fs::file_type::fifo)
        return true;
    if (target.type == fs::file_type::character) {
        errno = 0;
        // Append mode does not truncate the device, and it is closed when `device` goes out of
        // scope.
        std::ofstream device(fs::path(target.path), std::ios::binary | std::ios::app);
        if (!device)
            *error = errno ? std::strerror(errno) : "cannot open it";
        return bool(device);
    }
    // An empty file is made under a temporary name beside the target and then removed. Success
    // shows that the directory takes new files.
    const std::string probe = temporary_name(target.path);
    const bool ok = write_bytes(probe, nullptr, 0, error);
    std::error_code ignored;
    fs::remove(probe, ignored);
    return ok;
}

bool same_file(const std::string& a, const std::string& b)
{
    std::error_code failed;
    if (fs::exists(a, failed) && fs::exists(b, failed)) {
        const bool same = fs::equivalent(a, b, failed);
        return same && !failed;
    }
    // A name of nothing yet: its directories resolved, the rest as written.
    auto resolved = [&failed](const std::string& name) {
        const fs::path absolute = fs::absolute(target_of(name).path, failed);
        return failed ? fs::path() : fs::weakly_canonical(absolute, failed);
    };
    const fs::path first = resolved(a);
    // Any resolution error counts as not the same file.
    if (failed)
        return false;
    const fs::path second = resolved(b);
    return !failed && first == second;
}

}  // namespace cli

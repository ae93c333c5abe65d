// Settings keys as text files: "SOFTWARE\Corvane Instrumentation\libzeb"
// becomes <root>/corvane-instrumentation/libzeb.conf with one "name=value"
// line per value.  Machine-wide root: /etc (ZEB_MACHINE_CONFIG_DIR); user
// root: $XDG_CONFIG_HOME or ~/.config (ZEB_USER_CONFIG_DIR).  Writes replace
// the file atomically (a temporary file, flushed to the disk, renamed).
// Each write reads the file again and changes its one value under an
// advisory lock on the directory that holds it, so that processes writing
// the same key at once never lose each other's values.  A writer that dies
// before its rename leaves its temporary file; the next write under the lock
// removes it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zp {
namespace {

struct File {
    std::string path;
    std::map<std::string, std::string> values;  // names lower-cased
};

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string root_dir(settings_root root)
{
    if (root == settings_root::machine) {
        const char* d = getenv("ZEB_MACHINE_CONFIG_DIR");
        return d && *d ? d : "/etc";
    }
    if (const char* d = getenv("ZEB_USER_CONFIG_DIR"); d && *d)
        return d;
    if (const char* d = getenv("XDG_CONFIG_HOME"); d && *d)
        return d;
    const char* home = getenv("HOME");
    return std::string(home ? home : ".") + "/.config";
}

// Key path to file path, relative to the root.
std::string key_file(const char* key_path)
{
    std::string key = key_path;
    if (lower(key.substr(0, 9)) == "software\\")
        key = key.substr(9);
    std::string out;
    for (char c : lower(key))
        out += c == '\\' ? '/' : c == ' ' ? '-' : c;
    return out + ".conf";
}

// The directory that holds a key file.
std::string folder_of(const std::string& file)
{
    const std::string dir = file.substr(0, file.rfind('/'));
    return dir.empty() ? "/" : dir;
}

bool make_dirs(const std::string& file)
{
    for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
        std::string dir = file.substr(0, at);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool write_all(int fd, const std::string& data)
{
    for (size_t done = 0; done < data.size();) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A new file beside the old one, flushed to the disk, then renamed over it:
// a crash leaves the old values or the new ones, never a torn file.
bool save(const File& f)
{
    static std::atomic<unsigned> serial{0};
    const std::string tmp =
        f.path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(serial++);
    std::string data;
    for (const auto& [name, value] : f.values)
        data += name + '=' + value + '\n';
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, data) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), f.path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the directory.
    int dir_fd = ::open(folder_of(f.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

// Removes the temporary files that writers of this key left when they died
// before renaming them ("<key file>.tmp<pid>.<n>").  Only while the caller
// holds the key's lock: every writer makes its temporary file under that
// lock, so any there now belongs to a writer that is gone.
void remove_stale_temporaries(const std::string& path)
{
    const std::string dir = folder_of(path);
    const std::string prefix = path.substr(path.rfind('/') + 1) + ".tmp";
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // <pid>.<n>: digits, one dot, digits.
        const std::string rest = name.substr(prefix.size());
        const size_t dot = rest.find('.');
        auto digits = [](const std::string& t) {
            return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
        };
        if (dot != std::string::npos && digits(rest.substr(0, dot)) && digits(rest.substr(dot + 1)))
            stale.push_back(dir + "/" + name);
    }
    ::closedir(d);
    for (const std::string& file : stale)
        ::unlink(file.c_str());
}

// The values of a key file as they are on the disk; false when there is no
// such file (or it cannot be read).
bool load(const std::string& path, std::map<std::string, std::string>& values)
{
    std::ifstream in(path);
    if (!in)
        return false;
    values.clear();
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#')
            continue;
        values[lower(line.substr(0, eq))] = line.substr(eq + 1);
    }
    return true;
}

// Holds the advisory lock of the keys in one directory: every process that
// changes a key file takes it around reading, changing and replacing it.
// The lock sits on the directory, which is never replaced (a key file is, by
// rename) and leaves no file behind.  On a file system without such locks
// the write goes on without one, as it always did.
class FileLock {
public:
    explicit FileLock(const std::string& file)
    {
        fd_ = ::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        int rc;
        while ((rc = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        held_ = rc == 0;
        if (rc != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool usable() const { return fd_ >= 0; }
    // The lock is really taken (not only a file system without such locks).
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

const std::string* find(void* handle, const char* name)
{
    auto* f = static_cast<File*>(handle);
    if (!f)
        return nullptr;
    auto it = f->values.find(lower(name));
    return it == f->values.end() ? nullptr : &it->second;
}

}  // namespace

SettingsKey::~SettingsKey() { close(); }

bool SettingsKey::open(settings_root root, const char* key_path, bool create)
{
    close();
    auto* f = new File{root_dir(root) + "/" + key_file(key_path), {}};
    if (!load(f->path, f->values)) {
        // Created under the lock, and only if no other process made it
        // meanwhile: an empty file must not replace one with values.
        bool made = false;
        if (create && make_dirs(f->path)) {
            FileLock lock(f->path);
            made = lock.usable() && (load(f->path, f->values) || save(*f));
        }
        if (!made) {
            delete f;
            return false;
        }
    }
    handle_ = f;
    return true;
}

void SettingsKey::close()
{
    delete static_cast<File*>(handle_);
    handle_ = nullptr;
}

bool SettingsKey::read_u32(const char* name, uint32_t* value) const
{
    const std::string* text = find(handle_, name);
    if (!text || text->empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text->c_str(), &end, 0);
    if (end == text->c_str() || errno != 0)
        return false;
    *value = uint32_t(v);
    return true;
}

bool SettingsKey::read_text(const char* name, char* buffer, size_t size) const
{
    const std::string* text = find(handle_, name);
    if (!text || size == 0 || text->size() > size - 1)
        return false;
    std::memcpy(buffer, text->c_str(), text->size() + 1);
    return true;
}

bool SettingsKey::write_u32(const char* name, uint32_t value)
{
    return write_text(name, std::to_string(value).c_str());
}

bool SettingsKey::write_text(const char* name, const char* value)
{
    auto* f = static_cast<File*>(handle_);
    if (!f || std::strchr(value, '\n'))
        return false;
    // The file as it is now, not as it was at open: another process may
    // have written other values since.
    FileLock lock(f->path);
    if (!lock.usable())
        return false;
    if (lock.held())
        remove_stale_temporaries(f->path);
    File now{f->path, {}};
    if (!load(now.path, now.values))
        now.values = f->values;  // gone meanwhile: written again as this key knew it
    now.values[lower(name)] = value;
    if (!save(now))
        return false;
    f->values = std::move(now.values);
    return true;
}

}  // namespace zp

namespace zp {

bool settings_remove_key(settings_root root, const char* key_path)
{
    const std::string path = root_dir(root) + "/" + key_file(key_path);
    return std::remove(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace zp

// CreateFileW, ReadFile and WriteFile of the simulated system: real files of the host's
// file system behind handles of the simulated kernel, and device paths that the simulated
// system claims through the device path handler.
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "sim/machine/faults.h"
#include "sim/windows/kernel.h"

namespace sim {
namespace {

using platform::WString;

// One shared bit is enough to grant a direction, so GENERIC_ALL, which stands in both masks,
// grants reading and writing. OpenFile picks the host's open mode with these masks and File
// derives its flags from them, so the two stay in agreement.
constexpr DWORD kReadRights = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;

int CloseDescriptor(int fd)
{
#ifdef _WIN32
    return _close(fd);
#else
    return close(fd);
#endif
}

// Owns the descriptor, which closes with the last shared_ptr to the object. A transfer keeps the
// pointer it got from FileForTransfer until it returns, so the descriptor can't close under it.
class File final : public KernelObject {
public:
    // The rights are fixed at opening. An access of 0 gives neither flag, so such a handle exists
    // but ReadFile and WriteFile refuse it with ERROR_ACCESS_DENIED.
    File(int fd, DWORD access) : fd(fd), canRead((access & kReadRights) != 0), canWrite((access & kWriteRights) != 0) {}
    ~File() override { CloseDescriptor(fd); }

    const int fd;
    const bool canRead;
    const bool canWrite;
    // One transfer at a time, as the handle's single file position requires.
    std::mutex io;
};

// Has no descriptor behind it, only the path as the caller wrote it, which DevicePathOf hands
// back. Being a type of its own lets FileForTransfer tell a device from a file.
class Device final : public KernelObject {
public:
    explicit Device(WString path) : path(std::move(path)) {}
    const WString path;
};

struct DeviceHandler {
    std::mutex lock;
    std::function<bool(const WString&)> claims;
};

DeviceHandler& TheDeviceHandler()
{
    // Created on first use and never deleted, so it stays valid even for calls made while static
    // objects are destroyed at exit.
    static DeviceHandler* handler = new DeviceHandler;
    return *handler;
}

bool IsDevicePath(const WString& path)
{
    return path.size() >= 4 && path[0] == '\\' && path[1] == '\\' && (path[2] == '?' || path[2] == '.') &&
           path[3] == '\\';
}

#ifdef _WIN32
using NativePath = std::wstring;
NativePath ToNativePath(const WString& path) { return path; }
#else
using NativePath = std::string;
// Windows takes both separators; the host file system only the forward one.
NativePath ToNativePath(const WString& path)
{
    std::string native = platform::ToUtf8(path);
    // Replacing single bytes is correct in UTF-8, since the bytes of a multi-byte character are
    // all 0x80 or above and can't equal a backslash. For example, dir\a.txt becomes dir/a.txt.
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}
#endif

int OpenDescriptor(const NativePath& path, int flags)
{
#ifdef _WIN32
    // Binary mode turns off the runtime's newline translation, so the byte counts reported to
    // callers match what is in the file.
    return _wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    return open(path.c_str(), flags | O_CLOEXEC, 0666);
#endif
}

// The error Windows gives for what the host reported.
DWORD ErrorFromErrno(int error, const NativePath& path)
{
    // The error comes in by value, so the file system query below can't disturb it even if it
    // changes errno.
    switch (error) {
    case ENOENT: {
        // Windows tells a missing file from a missing directory on the way to it.
        std::error_code ignored;
        std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty() && !std::filesystem::is_directory(parent, ignored)) return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

HANDLE OpenDevice(const WString& path)
{
    std::function<bool(const WString&)> claims;
    {
        DeviceHandler& handler = TheDeviceHandler();
        std::lock_guard<std::mutex> hold(handler.lock);
        // Works on a copy, so SetDevicePathHandler can replace the handler during the call without
        // destroying the function being run.
        claims = handler.claims;
    }
    // The handler runs without our lock: it may call back into the simulated system.
    if (!claims || !claims(path)) {
        platform::SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    platform::SetLastError(ERROR_SUCCESS);
    return AddHandle(std::make_shared<Device>(path), GENERIC_READ | GENERIC_WRITE);
}

HANDLE OpenFile(const WString& path, DWORD access, DWORD disposition)
{
    NativePath native = ToNativePath(path);
    const bool read = (access & kReadRights) != 0;
    const bool write = (access & kWriteRights) != 0;
    // The host needs some mode even when neither right is asked for, so that case opens read-only;
    // File still refuses transfers on it.
    int flags = write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;

    int fd = -1;
    bool existed = false;
    switch (disposition) {
    case CREATE_NEW:
        fd = OpenDescriptor(native, flags | O_CREAT | O_EXCL);
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        // Create exclusively first, so that the last error can tell whether the file was
        // there already.
        fd = OpenDescriptor(native, flags | O_CREAT | O_EXCL);
        if (fd < 0 && errno == EEXIST) {
            existed = true;
            // CREATE_ALWAYS empties the file found, OPEN_ALWAYS keeps its contents. If the file
            // vanishes between the two opens, this one fails and its own errno is reported below.
            fd = OpenDescriptor(native, flags | (disposition == CREATE_ALWAYS ? O_TRUNC : 0));
        }
        break;
    case OPEN_EXISTING:
        fd = OpenDescriptor(native, flags);
        break;
    case TRUNCATE_EXISTING:
        fd = OpenDescriptor(native, flags | O_TRUNC);
        break;
    }
    if (fd < 0) {
        // errno has to be read before another call can overwrite it.
        platform::SetLastError(ErrorFromErrno(errno, native));
        return INVALID_HANDLE_VALUE;
    }
    // Opening succeeds either way; ERROR_ALREADY_EXISTS only tells a CREATE_ALWAYS or OPEN_ALWAYS
    // caller that the file was there before.
    platform::SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return AddHandle(std::make_shared<File>(fd, access), access);
}

// The file object of a handle that grants the transfer; null with the last error set when
// the handle is no file or the transfer is not allowed.
std::shared_ptr<File> FileForTransfer(HANDLE handle, bool writing)
{
    std::optional<HandleEntry> entry = LookupHandle(handle);
    if (!entry) {
        platform::SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Devices are sorted out before the file cast, which would otherwise report their valid
    // handles as ERROR_INVALID_HANDLE.
    if (std::dynamic_pointer_cast<Device>(entry->object)) {
        platform::SetLastError(ERROR_INVALID_FUNCTION);
        return nullptr;
    }
    auto file = std::dynamic_pointer_cast<File>(entry->object);
    if (!file) {
        platform::SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (writing ? !file->canWrite : !file->canRead) {
        platform::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

}  // namespace

// Replaces the previous handler; an empty function makes later device opens fail. Handles already
// open keep working, as they hold their own path.
void SetDevicePathHandler(std::function<bool(const platform::WString& path)> claims)
{
    DeviceHandler& handler = TheDeviceHandler();
    std::lock_guard<std::mutex> hold(handler.lock);
    handler.claims = std::move(claims);
}

// Gives nothing both for an unknown handle and for one that isn't a device, without touching the
// last error.
std::optional<platform::WString> DevicePathOf(HANDLE handle)
{
    std::optional<HandleEntry> entry = LookupHandle(handle);
    if (!entry) return std::nullopt;
    auto device = std::dynamic_pointer_cast<Device>(entry->object);
    if (!device) return std::nullopt;
    return device->path;
}

bool IsFileHandle(HANDLE handle)
{
    std::optional<HandleEntry> entry = LookupHandle(handle);
    return entry && std::dynamic_pointer_cast<File>(entry->object) != nullptr;
}

}  // namespace sim

namespace platform {

HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    if (!path || !*path) {
        SetLastError(!path ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The dispositions are consecutive numbers, so two comparisons cover the range, and OpenFile's
    // switch relies on it. Truncating also requires a write right.
    if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING ||
        (creationDisposition == TRUNCATE_EXISTING && !(desiredAccess & sim::kWriteRights))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Comes after the argument checks, so an invalid call gets its own error and never reaches the
    // checkpoint.
    if (auto fault = sim::Checkpoint("CreateFileW", 0)) {
        SetLastError(sim::FaultError(*fault));
        return INVALID_HANDLE_VALUE;
    }
    WString text(path);
    if (sim::IsDevicePath(text)) return sim::OpenDevice(text);
    return sim::OpenFile(text, desiredAccess, creationDisposition);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID overlapped)
{
    // Overlapped transfers are not simulated, and without them the count is required.
    if (overlapped || !read) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *read = 0;
    if (!buffer && toRead != 0) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (auto fault = sim::Checkpoint("ReadFile", ERROR_ACCESS_DENIED)) {
        SetLastError(sim::FaultError(*fault));
        return FALSE;
    }
    auto object = sim::FileForTransfer(file, false);
    if (!object) return FALSE;

    // Held for the whole loop, so that the pieces of two transfers on one handle can't interleave.
    std::lock_guard<std::mutex> hold(object->io);
    auto* bytes = static_cast<char*>(buffer);
    DWORD done = 0;
    // The host may return less than asked, so reading goes on until the request is full or the
    // file ends. With 60 bytes left and 100 wanted, one pass gives 60, the next 0, and the call
    // succeeds with a count of 60.
    while (done < toRead) {
#ifdef _WIN32
        int n = _read(object->fd, bytes + done, unsigned(toRead - done));
#else
        ssize_t n = ::read(object->fd, bytes + done, toRead - done);
#endif
        // A signal interrupted the call before any data moved, so the same piece is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *read = done;
            SetLastError(sim::ErrorFromErrno(errno, {}));
            return FALSE;
        }
        if (n == 0) break;  // end of file: success with what was read
        done += DWORD(n);
    }
    *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID overlapped)
{
    if (overlapped || !written) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *written = 0;
    if (!buffer && toWrite != 0) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (auto fault = sim::Checkpoint("WriteFile", ERROR_ACCESS_DENIED)) {
        SetLastError(sim::FaultError(*fault));
        return FALSE;
    }
    auto object = sim::FileForTransfer(file, true);
    if (!object) return FALSE;

    std::lock_guard<std::mutex> hold(object->io);
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < toWrite) {
#ifdef _WIN32
        int n = _write(object->fd, bytes + done, unsigned(toWrite - done));
#else
        ssize_t n = ::write(object->fd, bytes + done, toWrite - done);
#endif
        if (n < 0 && errno == EINTR) continue;
        // Zero also ends the loop, since retrying without progress could spin forever; it is
        // reported as a full disk. The count still tells how much was written before the failure.
        if (n <= 0) {
            *written = done;
            SetLastError(n < 0 ? sim::ErrorFromErrno(errno, {}) : DWORD(ERROR_DISK_FULL));
            return FALSE;
        }
        done += DWORD(n);
    }
    *written = done;
    return TRUE;
}

}  // namespace platform

namespace platform {

// The file position of a handle opened on a file; device handles have none.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod)
{
    if (auto fault = sim::Checkpoint("SetFilePointer", ERROR_ACCESS_DENIED)) {
        SetLastError(sim::FaultError(*fault));
        return INVALID_SET_FILE_POINTER;
    }
    std::optional<sim::HandleEntry> entry = sim::LookupHandle(file);
    // The cast gives null for a device too, so it ends in the same error as an unknown handle.
    auto object = entry ? std::dynamic_pointer_cast<sim::File>(entry->object) : nullptr;
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // FILE_END is the largest of the three methods, and the type is unsigned, so one comparison
    // suffices.
    if (moveMethod > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the distance is a signed 32-bit number; with one, the two make a
    // signed 64-bit distance.
    int64_t move = distanceHigh ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance)) : distance;
    // Shares the transfers' lock, so the position can't move in the middle of a read or write.
    std::lock_guard<std::mutex> hold(object->io);
#ifdef _WIN32
    int64_t base = moveMethod == FILE_BEGIN ? 0 : _lseeki64(object->fd, 0, moveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END);
#else
    int64_t base = moveMethod == FILE_BEGIN ? 0 : int64_t(lseek(object->fd, 0, moveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END));
#endif
    // Checked before seeking to the target: in a 10-byte file, -20 from FILE_END gives -10 and is
    // refused.
    if (base < 0 || base + move < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = base + move;
#ifdef _WIN32
    int64_t at = _lseeki64(object->fd, target, SEEK_SET);
#else
    int64_t at = int64_t(lseek(object->fd, off_t(target), SEEK_SET));
#endif
    if (at < 0) {
        SetLastError(sim::ErrorFromErrno(errno, {}));
        return INVALID_SET_FILE_POINTER;
    }
    // The position is split in halves: 0x100000005 stores 1 here and returns 5.
    if (distanceHigh) *distanceHigh = LONG(uint64_t(at) >> 32);
    // A low half of 0xFFFFFFFF equals INVALID_SET_FILE_POINTER, so callers need a cleared last
    // error to tell that position from a failure.
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(at) & 0xFFFFFFFFu);
}

}  // namespace platform

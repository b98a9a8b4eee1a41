// The Windows side of piped children: anonymous pipes whose child ends alone
// are inheritable, CreateProcessW handed exactly those handles (a handle list
// in the extended start-up information, so no other handle of this process
// reaches the child), and this side's ends in no-wait mode behind C
// descriptors.

#include "platform/os/piped.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <vector>

#include "platform/os/process.h"
#include "platform/os/text_windows.h"

namespace platform::os {

namespace {

// A handle closed when it goes out of scope, unless released.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE get() const { return handle_; }
    HANDLE* put() {
        reset();
        return &handle_;
    }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset() {
        if (valid()) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

void close_fd(int& fd) {
    if (fd >= 0) _close(fd);
    fd = -1;
}

HANDLE handle_of(int fd) {
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool make_inheritable(HANDLE handle) {
    return SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != FALSE;
}

// The null device, inheritable, for a child stream that goes nowhere.
HANDLE open_null(DWORD access) {
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                       nullptr);
}

// A C descriptor over this side's pipe end, which reads and writes in
// no-wait mode from now on; -1 when either step fails (the handle is then
// still the caller's).
int descriptor_of(HANDLE handle, int flags) {
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (!SetNamedPipeHandleState(handle, &mode, nullptr, nullptr)) return -1;
    return _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
}

// The system call behind the handle snapshot, looked up at run time: it has
// no import library entry in every tool chain.
using QueryProcess = LONG(WINAPI*)(HANDLE process, ULONG what, PVOID buffer, ULONG bytes, PULONG needed);
constexpr ULONG kProcessHandleInformation = 51;

QueryProcess query_process() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return nullptr;
    // Through the generic function pointer type, which converts to any other.
    return reinterpret_cast<QueryProcess>(
        reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryInformationProcess")));
}

// The exit codes a child ended here gets: those of a POSIX child ended by
// SIGTERM or SIGKILL, so that callers read one meaning on every system.
constexpr UINT kEndedCode = 128 + 15;
constexpr UINT kForcedCode = 128 + 9;

}  // namespace

int mark_descriptors_close_on_exec() {
    const QueryProcess query = query_process();
    if (!query) return -1;
    // The standard three are left as they are, as on every system.
    const HANDLE standard[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                               GetStdHandle(STD_ERROR_HANDLE)};
    return clear_inherit_marks(
        [&](std::uint64_t* words, std::uint32_t bytes, std::uint32_t& needed) {
            ULONG got = 0;
            const LONG status = query(GetCurrentProcess(), kProcessHandleInformation, words, bytes, &got);
            needed = got;
            return static_cast<std::int32_t>(status);
        },
        [&](std::uint64_t value) {
            const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
            for (HANDLE kept : standard)
                if (handle == kept) return false;
            return SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0) != FALSE;
        });
}

PipedProcess::PipedProcess(std::int64_t id, int input, int output, std::intptr_t process)
    : id_(id), input_(input), output_(output), process_(process) {}

PipedProcess::~PipedProcess() {
    close_fd(input_);
    close_fd(output_);
    // The child is not ended; only this side's hold on it goes.
    if (process_ != 0) CloseHandle(reinterpret_cast<HANDLE>(process_));
}

std::size_t PipedProcess::read(void* buffer, std::size_t size, PipeStatus& status) {
    if (output_ < 0) {
        status = PipeStatus::failed;
        return 0;
    }
    if (size == 0) {
        status = PipeStatus::ready;
        return 0;
    }
    const DWORD want = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(handle_of(output_), buffer, want, &got, nullptr)) {
        status = got > 0 ? PipeStatus::ready : PipeStatus::not_ready;
        return got;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_NO_DATA) {
        status = PipeStatus::not_ready;
    } else if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) {
        status = PipeStatus::closed;
    } else {
        status = PipeStatus::failed;
    }
    return 0;
}

std::size_t PipedProcess::write(const void* data, std::size_t size, PipeStatus& status) {
    if (input_ < 0) {
        status = PipeStatus::failed;
        return 0;
    }
    const DWORD want = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD put = 0;
    // A full pipe in no-wait mode takes what fits, perhaps nothing.
    if (WriteFile(handle_of(input_), data, want, &put, nullptr)) {
        status = put > 0 || size == 0 ? PipeStatus::ready : PipeStatus::not_ready;
        return put;
    }
    const DWORD error = GetLastError();
    status = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED
                 ? PipeStatus::closed
                 : PipeStatus::failed;
    return 0;
}

void PipedProcess::close_input() {
    close_fd(input_);
}

bool PipedProcess::wait(bool block, int* exit_code) {
    if (!reaped_) {
        if (process_ == 0) {
            reaped_ = true;
            exit_code_ = -1;
        } else {
            const HANDLE process = reinterpret_cast<HANDLE>(process_);
            const DWORD waited = WaitForSingleObject(process, block ? INFINITE : 0);
            if (waited == WAIT_TIMEOUT) return false;
            reaped_ = true;
            DWORD code = 0;
            exit_code_ =
                waited == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
        }
    }
    if (exit_code) *exit_code = exit_code_;
    return true;
}

bool PipedProcess::kill(bool force) {
    if (reaped_ || process_ == 0) return false;
    // A child without a console of its own cannot be asked to end: it is
    // ended either way, with the code that tells how it was asked.
    return TerminateProcess(reinterpret_cast<HANDLE>(process_), force ? kForcedCode : kEndedCode) != FALSE;
}

std::unique_ptr<PipedProcess> start_piped_program(const PipedOptions& options, std::string* reason) {
    auto fail = [&](unsigned long code) -> std::unique_ptr<PipedProcess> {
        if (reason) *reason = describe_system_error(code);
        return nullptr;
    };
    if (options.arguments.empty() || options.arguments[0].empty()) return fail(ERROR_INVALID_PARAMETER);
    for (const std::string& a : options.arguments)
        if (a.find('\0') != std::string::npos) return fail(ERROR_INVALID_PARAMETER);

    std::wstring program;
    std::wstring line;
    const std::vector<std::string> rest(options.arguments.begin() + 1, options.arguments.end());
    if (!utf8_to_wide(options.arguments[0], program) ||
        !utf8_to_wide(join_command_line(options.arguments[0], rest), line))
        return fail(ERROR_NO_UNICODE_TRANSLATION);

    // The pipes are made uninheritable; only the child's ends get the mark.
    OwnedHandle out_read;
    OwnedHandle out_write;
    if (!CreatePipe(out_read.put(), out_write.put(), nullptr, 0) || !make_inheritable(out_write.get()))
        return fail(GetLastError());
    OwnedHandle in_read;
    OwnedHandle in_write;
    if (options.stdin_pipe) {
        if (!CreatePipe(in_read.put(), in_write.put(), nullptr, 0) || !make_inheritable(in_read.get()))
            return fail(GetLastError());
    } else {
        *in_read.put() = open_null(GENERIC_READ);
        if (!in_read.valid()) return fail(GetLastError());
    }
    // The child's standard error: the output pipe, or a copy of ours (the
    // null device when this process has none).
    OwnedHandle err_copy;
    HANDLE child_err = out_write.get();
    if (!options.stderr_joined) {
        const HANDLE own = GetStdHandle(STD_ERROR_HANDLE);
        if (own == nullptr || own == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), err_copy.put(), 0, TRUE,
                             DUPLICATE_SAME_ACCESS))
            *err_copy.put() = open_null(GENERIC_WRITE);
        if (!err_copy.valid()) return fail(GetLastError());
        child_err = err_copy.get();
    }

    // Exactly these handles reach the child, however many others of this
    // process are marked inheritable.
    std::vector<HANDLE> handed = {in_read.get(), out_write.get()};
    if (child_err != out_write.get()) handed.push_back(child_err);
    SIZE_T list_bytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_bytes);
    std::vector<unsigned char> list_buffer(list_bytes);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_buffer.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &list_bytes)) return fail(GetLastError());
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed.data(),
                                   handed.size() * sizeof(HANDLE), nullptr, nullptr)) {
        const DWORD error = GetLastError();
        DeleteProcThreadAttributeList(list);
        return fail(error);
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in_read.get();
    startup.StartupInfo.hStdOutput = out_write.get();
    startup.StartupInfo.hStdError = child_err;
    startup.lpAttributeList = list;
    DWORD flags = EXTENDED_STARTUPINFO_PRESENT;
    if (options.background) flags |= CREATE_NO_WINDOW;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                        nullptr, &startup.StartupInfo, &info);
    const DWORD start_error = started ? 0 : GetLastError();
    DeleteProcThreadAttributeList(list);
    if (!started) return fail(start_error);
    CloseHandle(info.hThread);
    OwnedHandle process(info.hProcess);
    // The child holds its ends now; this side keeps only its own.
    in_read.reset();
    out_write.reset();
    err_copy.reset();

    // A child whose pipes this side cannot use is ended again, so that no
    // child runs that nobody waits for.
    auto fail_started = [&](int& input) {
        const DWORD error = GetLastError();
        close_fd(input);
        TerminateProcess(process.get(), kForcedCode);
        return fail(error);
    };
    int input = -1;
    if (in_write.valid()) {
        input = descriptor_of(in_write.get(), _O_WRONLY);
        if (input < 0) return fail_started(input);
        in_write.release();
    }
    const int output = descriptor_of(out_read.get(), _O_RDONLY);
    if (output < 0) return fail_started(input);
    out_read.release();
    return std::make_unique<PipedProcess>(static_cast<std::int64_t>(info.dwProcessId), input, output,
                                          reinterpret_cast<std::intptr_t>(process.release()));
}

}  // namespace platform::os

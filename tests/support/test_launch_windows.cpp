// Starts one test program under Wine in surroundings of its own. Wine gives every program the
// LOCALAPPDATA, APPDATA, TEMP, TMP and USERPROFILE of its registry, whatever the environment
// it was started with says, so a test could otherwise reach the Wine user's own folders; and
// Qt Test's output written to a pipe comes out empty there. This launcher, itself a Windows
// program, sets those variables in its own environment, which the test inherits, creating the
// folders; gives the test a registry key of its own (KORVANE_SETTINGS_KEY), removed before and
// after; has Qt Test write its log to a file and copies it to its own output.
//
// usage: korvane_test_launch [--registry-key=KEY] [--qtest-log=FILE] [NAME=VALUE...] --
//                            PROGRAM [ARGS...]
// KEY is under HKEY_CURRENT_USER. The exit status is the test's.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {
// Creates the folder and those above it; true when it exists afterwards.
bool makeFolders(const std::wstring& path)
{
    for (size_t at = path.find_first_of(L"\\/", 3); at != std::wstring::npos;
         at = path.find_first_of(L"\\/", at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == arg.size()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        out += arg[i];
    }
    return out + L"\"";
}

void copyToOutput(const std::wstring& file)
{
    HANDLE in = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(in, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        DWORD written = 0;
        WriteFile(out, buffer, n, &written, nullptr);
    }
    CloseHandle(in);
}

const wchar_t* const kFolders[] = {L"LOCALAPPDATA", L"APPDATA", L"TEMP", L"TMP", L"USERPROFILE"};
} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring key, log;
    int i = 1;
    for (; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i) {
        const std::wstring arg = argv[i];
        if (arg.rfind(L"--registry-key=", 0) == 0) {
            key = arg.substr(15);
            continue;
        }
        if (arg.rfind(L"--qtest-log=", 0) == 0) {
            log = arg.substr(12);
            continue;
        }
        const size_t eq = arg.find(L'=');
        if (eq == std::wstring::npos) {
            std::fwprintf(stderr, L"korvane_test_launch: not NAME=VALUE: %ls\n", arg.c_str());
            return 2;
        }
        const std::wstring name = arg.substr(0, eq), value = arg.substr(eq + 1);
        for (const wchar_t* folder : kFolders) {
            if (name == folder && !makeFolders(value)) {
                std::fwprintf(stderr, L"korvane_test_launch: cannot make %ls\n", value.c_str());
                return 2;
            }
        }
        SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
    if (i + 1 >= argc) {
        std::fwprintf(stderr, L"usage: korvane_test_launch [options] [NAME=VALUE...] -- "
                              L"PROGRAM [ARGS...]\n");
        return 2;
    }
    if (!key.empty()) {
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        SetEnvironmentVariableW(L"KORVANE_SETTINGS_KEY", (L"HKEY_CURRENT_USER\\" + key).c_str());
    }

    std::wstring command;
    for (int k = i + 1; k < argc; ++k)
        command += (command.empty() ? L"" : L" ") + quoted(argv[k]);
    if (!log.empty()) {
        DeleteFileW(log.c_str());
        command += L" -o " + quoted(log + L",txt");
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::fwprintf(stderr, L"korvane_test_launch: cannot start %ls (error %lu)\n", argv[i + 1],
                      GetLastError());
        return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (!log.empty())
        copyToOutput(log);
    if (!key.empty()) {
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        // The folder of the tests' keys goes with the last of them.
        const size_t parent = key.rfind(L'\\');
        if (parent != std::wstring::npos)
            RegDeleteKeyW(HKEY_CURRENT_USER, key.substr(0, parent).c_str());
    }
    LocalFree(argv);
    return int(status);
}

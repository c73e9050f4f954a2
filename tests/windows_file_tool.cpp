// Another Windows program, for the Windows tests: it does to a file what
// other programs do while slicesum reads it, and says what the system calls
// an error.
//   windows_file_tool hold PATH   opens PATH sharing nothing, writes "held",
//                                 and keeps it open until its standard input
//                                 ends
//   windows_file_tool text CODE   writes the system's text for error CODE
//                                 as FormatMessage gives it
//   windows_file_tool pipe NAME   makes the named pipe \\.\pipe\NAME, writes
//                                 "listening", and gives the first program
//                                 that opens it the bytes "abc"
//   windows_file_tool short PATH  writes PATH's short (8.3) form
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
    const HANDLE file = CreateFileA(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char input;
    DWORD n = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &input, 1, &n, nullptr) && n == 1) {
    }
    CloseHandle(file);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "text") == 0) {
    char text[512];
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(std::atol(argv[2])), 0, text, sizeof text, nullptr);
    _setmode(_fileno(stdout), _O_BINARY);  // the text's own line end, untranslated
    std::fwrite(text, 1, length, stdout);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "pipe") == 0) {
    const std::string name = std::string("\\\\.\\pipe\\") + argv[2];
    const HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1,
                                         4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 1;
    std::fputs("listening\n", stdout);
    std::fflush(stdout);
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 1;
    DWORD written = 0;
    if (!WriteFile(pipe, "abc", 3, &written, nullptr)) return 1;
    FlushFileBuffers(pipe);
    CloseHandle(pipe);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "short") == 0) {
    char name[32768];
    if (GetShortPathNameA(argv[2], name, sizeof name) == 0) return 1;
    std::fputs(name, stdout);
    return 0;
  }
  std::fputs("usage: windows_file_tool hold PATH | text CODE | pipe NAME | short PATH\n", stderr);
  return 2;
}

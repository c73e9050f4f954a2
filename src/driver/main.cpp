// slicesum: CRC-32, MD5 and SHA-1 of each consecutive part of one file.
#include <cerrno>

#include "driver/hash_part.h"
#include "driver/part_plan.h"
#include "driver/progress.h"
#include "driver/report.h"
#include "driver/run.h"
#include "os/os.h"

namespace {

void PrintUsage() {
  ReportText(
      "\n"
      "Usage: slicesum <FILENAME> [PARTSIZE ...]\n"
      "\n"
      "Calculates a crc and an md5 and sha1 hash for each part of the file, specified\n"
      "by the part sizes.\n"
      "If no partsizes are given, then it uses the whole file for the calculations.\n"
      "\n");
}

// A file that cannot be examined or opened. A name that looks like an
// option (--help, -h, --version) and names no file gets the usage text
// after the system's reason: the command line has no options, and who
// tried one learns so; a file of that name is still read.
void ReportUnopenedInput(int error_number) {
  ReportInputError(error_number);
  if (error_number == ENOENT && input_path[0] == '-') PrintUsage();
}

// input_fd from the open to the end of the run: closed on every way out,
// after the engine is released.
struct InputHolder {
  InputHolder() = default;
  InputHolder(const InputHolder&) = delete;
  InputHolder& operator=(const InputHolder&) = delete;
  ~InputHolder() {
    if (input_fd >= 0) OsCloseInput(input_fd);
    input_fd = -1;
  }
};

// crc_engine from its creation to the end of the run.
struct CrcEngineHolder {
  CrcEngineHolder() = default;
  CrcEngineHolder(const CrcEngineHolder&) = delete;
  CrcEngineHolder& operator=(const CrcEngineHolder&) = delete;
  ~CrcEngineHolder() {
    if (crc_engine != nullptr) crc_engine->Release();
    crc_engine = nullptr;
  }
};

// The change guard, ended on every way out.
struct GuardHolder {
  GuardHolder() = default;
  GuardHolder(const GuardHolder&) = delete;
  GuardHolder& operator=(const GuardHolder&) = delete;
  ~GuardHolder() { OsGuardEnd(); }
};

// A signal that ends the run takes the progress line away and writes out
// the finished rows that still wait: a run ended by Ctrl-C, timeout or
// systemd keeps every row it finished, and no row is cut. Returns false
// when the main flow ends the run after its write instead.
bool OnEndingSignal() {
  ProgressEraseOnSignal();
  return WriteFinishedRowsOnSignal();
}

// Inputs that open but cannot be hashed, refused before a byte is read.
// Returns false after saying why.
bool InputCanBeHashed(OsInputKind kind) {
  switch (kind) {
    case kOsInputMessageSocket:
      ReportAboutInput("a socket of messages, not a stream of bytes");
      return false;
    case kOsInputListeningSocket:
      ReportAboutInput("a listening socket, not a stream of bytes");
      return false;
    case kOsInputSized:
    case kOsInputZeroSize:
    case kOsInputUnsized:
      break;
  }
  // The table would go into the bytes it is made of, as cat refuses to.
  if (OsStdoutIsInput(input_fd)) {
    ReportAboutInput("input file is output file");
    return false;
  }
  return true;
}

// The change guard's verdict as the run's messages and status. Returns the
// status after it.
int CheckInputAfterPass(int status) {
  if (status != 0) return status;
  // Out first: the guard reads a sized input once more, which may wait.
  if (WriteOutTable() != 0) return 1;
  switch (OsGuardVerdict(input_fd)) {
    case kOsUnchanged:
      return 0;
    case kOsChanged:
      ReportAboutInput("file changed as we read it");
      return 1;
    case kOsOpenForWriting:
      ReportAboutInput("file open for writing by another process");
      return 1;
    case kOsVerdictFailed:
      break;
  }
  ReportInputError(errno);
  return 1;
}

// Everything from the open to the end of the run. Returns the status.
int HashInput(const PartPlan& plan) {
  InputHolder input;
  input_fd = OsOpenInput(input_path);
  if (input_fd < 0) {
    ReportUnopenedInput(errno);
    return 1;
  }
  // The open input decides the plan: a regular file's size as it is now, a
  // block device's size from the device, no size for a pipe, a terminal or a
  // pseudo-file. A directory opens on some systems; the layer refuses it.
  OsInputKind kind = kOsInputSized;
  uint64_t input_size = 0;
  if (OsInspectInput(input_fd, &kind, &input_size) != 0) {
    ReportInputError(errno);
    return 1;
  }
  if (!InputCanBeHashed(kind)) return 1;
  GuardHolder guard;
  // A pass of one read (a sized input of at most a chunk, whatever its
  // parts: one read serves them all) has no gap between reads for a write
  // to fall into, and ending a watch would cost more than such a run;
  // every other pass, one read to the end included, is watched from before
  // its first read to its end.
  OsGuardBegin(input_fd, kind, kind != kOsInputSized || input_size > kChunkSize);
  OsAdviseSequentialRead(input_fd);

  CrcEngineHolder engine;
  crc_engine = CreateCrc32Engine();
  if (crc_engine == nullptr) {
    ReportMessage("out of memory");
    return 1;
  }

  const bool size_known = kind == kOsInputSized;
  ProgressStart(size_known, input_size);
  OsCatchSignals(OnEndingSignal, ProgressEnabled() ? ProgressEraseOnSignal : nullptr,
                 ProgressResumed);
  PassStart(size_known, input_size);
  int status = RunPartPlan(plan, kind, input_size);
  status = CheckInputAfterPass(status);
  PassFinish();
  // Out before the input is closed, which may wait for long too (the flush
  // of a FUSE or NFS file).
  if (WriteOutTable() != 0) status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ReportStart();
  if (argc < 2) {
    PrintUsage();
    return 1;
  }
  input_path = argv[1];

  // Every part size is checked before the file is touched.
  PartPlan plan;
  if (!MakePartPlan(argv + 2, argc - 2, &plan)) return 1;

  // The status by path comes first, so that its failure is the one reported;
  // the size used is the open input's.
  if (OsCheckPath(input_path) != 0) {
    ReportUnopenedInput(errno);
    return 1;
  }
  const int status = HashInput(plan);
  // After the input is closed: the table written out, and standard output
  // closed and checked.
  return FinishOutput() != 0 ? 1 : status;
}

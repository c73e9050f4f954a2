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
  ReportMessage(
      "\n"
      "Usage: slicesum <FILENAME> [PARTSIZE ...]\n"
      "\n"
      "Calculates a crc and an md5 and sha1 hash for each part of the file, specified\n"
      "by the part sizes.\n"
      "If no partsizes are given, then it uses the whole file for the calculations.\n");
}

// Everything between the open and the close of the input: its kind and size,
// the CRC engine, the part plan and the checks after it. Returns the status.
int HashInput(char* const* size_texts, int count) {
  // The open input decides the plan: a regular file's size as it is now, a
  // block device's size from the device, no size for a pipe, a terminal or a
  // pseudo-file. A directory opens on some systems; the layer refuses it.
  OsInputKind kind = kOsInputSized;
  uint64_t input_size = 0;
  OsFileStamp stamp;
  if (OsInspectInput(input_fd, &kind, &input_size, &stamp) != 0) {
    ReportInputError(errno);
    return 1;
  }
  // A pass of one read has no gap between reads for a write to fall into,
  // and ending a watch would cost more than such a run; every other pass
  // watches for writes from before its first read to its end.
  if (count > 0 || input_size > kChunkSize) OsWatchWrites(input_fd, &stamp);
  OsAdviseSequentialRead(input_fd);
  crc_engine = crcutil_interface::CRC::Create(0xEDB88320, 0, 32, true, 0, 0, 0, false, nullptr);
  if (crc_engine == nullptr) {
    ReportMessage("slicesum: out of memory");
    OsEndWatch(&stamp);
    return 1;
  }

  const bool size_known = kind == kOsInputSized;
  ProgressStart(size_known, input_size);
  ReadSideStart(size_known, input_size);
  int status = RunPartPlan(size_texts, count, kind, input_size);
  // Bytes that changed under the pass make rows that match no version of
  // the file: a success would be a lie. So does a file that holds more than
  // its status said.
  int changed = 0;
  if (status == 0 && size_known) {
    changed = ReadPastEnd();
    if (changed < 0) status = 1;
  }
  ReadSideFinish();
  if (status == 0 && changed == 0) {
    changed = OsInputChanged(input_fd, &stamp);
    if (changed < 0) {
      ReportInputError(errno);
      status = 1;
    }
  }
  if (status == 0 && changed > 0) {
    ReportAboutInput("file changed as we read it");
    status = 1;
  }
  OsEndWatch(&stamp);

  crc_engine->Release();
  crc_engine = nullptr;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage();
    return 1;
  }
  input_path = argv[1];

  // Every part size is checked before the file is touched.
  for (int i = 2; i < argc; ++i) {
    uint64_t size = 0;
    if (!IsPartSizeText(argv[i])) {
      ReportMessage("slicesum: partsize must be a positive integer");
      return 1;
    }
    if (ParsePartSize(argv[i], &size) != 0) {
      ReportMessage("slicesum: partsize too big");
      return 1;
    }
  }

  // The status by path comes first, so that its failure is the one reported;
  // the size used is the open input's, below.
  if (OsCheckPath(input_path) != 0) {
    ReportInputError(errno);
    return 1;
  }
  input_fd = OsOpenInput(input_path);
  if (input_fd < 0) {
    ReportInputError(errno);
    return 1;
  }
  const int status = HashInput(argv + 2, argc - 2);
  OsCloseInput(input_fd);
  input_fd = -1;
  return FinishOutput() != 0 ? 1 : status;
}

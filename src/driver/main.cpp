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
  // The open input decides the plan: a regular file's size as it is now, a
  // block device's size from the device, no size for a pipe, a terminal or a
  // pseudo-file. A directory opens on some systems; the layer refuses it.
  OsInputKind kind = kOsInputSized;
  uint64_t input_size = 0;
  OsFileStamp stamp;
  if (OsInspectInput(input_fd, &kind, &input_size, &stamp) != 0) {
    ReportInputError(errno);
    OsCloseInput(input_fd);
    return 1;
  }
  OsAdviseSequentialRead(input_fd);
  crc_engine = crcutil_interface::CRC::Create(0xEDB88320, 0, 32, true, 0, 0, 0, false, nullptr);
  if (crc_engine == nullptr) {
    ReportMessage("slicesum: out of memory");
    OsCloseInput(input_fd);
    return 1;
  }

  const bool size_known = kind == kOsInputSized;
  ProgressStart(size_known, input_size);
  ReadSideStart(size_known, input_size);
  int status = RunPartPlan(argv + 2, argc - 2, kind, input_size);
  ReadSideFinish();
  // Bytes that changed under the pass make rows that match no version of
  // the file: a success would be a lie.
  if (status == 0 && OsInputChanged(input_fd, &stamp)) {
    ReportAboutInput("file changed as we read it");
    status = 1;
  }

  crc_engine->Release();
  crc_engine = nullptr;
  OsCloseInput(input_fd);
  input_fd = -1;

  if (FinishOutput() != 0) status = 1;
  return status;
}

#ifndef CHROMAPLANE_PICTURE_ATOMICFILE_H
#define CHROMAPLANE_PICTURE_ATOMICFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A new version of a file, written to a temporary file in the same folder and renamed over the
// target only once every byte is on disk: until Commit succeeds, an earlier file stays whole,
// and on every failure the temporary file is removed. The target name is used byte for byte.
// Where the file system allows it, the temporary file has no name until Commit links it in
// just before the rename (O_TMPFILE), so a process killed while writing leaves nothing; else
// it is a hidden ".chromaplane-<16 hex digits>.tmp", and Open removes such files of this user
// from the folder once they are a minute old and no process has them open.
//
// Errors read "Cannot write "NAME": REASON", with the target's name as given and the system's
// reason ("No space left on device", "Is a directory", ...).
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // discards an uncommitted temporary file
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Checks the target and creates the temporary file. A target that exists must be a regular
  // file the caller may write (or a symbolic link to one, which is written through: the link
  // stays and the file it names is replaced); anything else, a folder that is missing, gone
  // or closed to new files, returns false with Error() set and leaves nothing behind.
  bool Open(const std::string& target);

  // Appends data (buffered). Returns false once any write has failed; Error() says why.
  bool Write(const void* data, size_t size);

  // Writes out the buffer and moves the write position as lseek does (whence SEEK_SET,
  // SEEK_CUR or SEEK_END), for containers that go back to fill in a header once the data is
  // written. Returns the new position, or -1 with Error() set.
  int64_t Seek(int64_t offset, int whence);

  // The file's size so far, buffer included; -1 with Error() set when it cannot be had.
  int64_t Size();

  // Writes out the buffer, syncs the file, gives it the earlier file's permissions (or those
  // of a new file under the umask), closes it, renames it over the target and syncs the
  // folder. Returns false with Error() set when any step fails; the target is then untouched
  // unless the rename itself succeeded and only the folder's sync failed.
  bool Commit();

  // Removes the temporary file, if any; the target stays as it was.
  void Discard();

  const std::string& Error() const { return ErrorText; }

 private:
  bool Fail(const std::string& reason);
  bool FailErrno(int error);
  bool Flush();
  bool LinkUnnamed();

  std::string Target;     // as the caller named it, for messages
  std::string FinalPath;  // the file that is replaced (a link's target)
  std::string Folder;     // FinalPath's folder
  std::string TempPath;
  int Fd = -1;
  bool Unnamed = false;  // Fd is an O_TMPFILE file, not yet linked in
  bool KeepMode = false;
  uint32_t Mode = 0;
  std::vector<uint8_t> Buffer;
  std::string ErrorText;
};

#endif

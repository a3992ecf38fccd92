// A disk that fails part-way: a read-only FUSE view of one folder whose files
// read as they are up to a byte offset and fail with EIO from there on, as a
// dying disk's bad sector does. The render tool's tests mount it to see that
// a read error is never taken for the end of a file.
//
//   failing_disk FOLDER MOUNTPOINT OFFSET [FUSE options...]
#define FUSE_USE_VERSION 31

#include <fuse3/fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char source[PATH_MAX];
static long long failFrom;  // the first byte of each file that cannot be read

static void underlying(char* out, const char* path) { snprintf(out, PATH_MAX, "%s%s", source, path); }

static int getAttributes(const char* path, struct stat* st, struct fuse_file_info* info) {
    (void)info;
    char real[PATH_MAX];
    underlying(real, path);
    return lstat(real, st) == 0 ? 0 : -errno;
}

static int readFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* info, enum fuse_readdir_flags flags) {
    (void)offset, (void)info, (void)flags;
    char real[PATH_MAX];
    underlying(real, path);
    DIR* folder = opendir(real);
    if (!folder) return -errno;
    for (struct dirent* entry; (entry = readdir(folder));) fill(buffer, entry->d_name, NULL, 0, 0);
    closedir(folder);
    return 0;
}

static int openFile(const char* path, struct fuse_file_info* info) {
    if ((info->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    char real[PATH_MAX];
    underlying(real, path);
    const int descriptor = open(real, O_RDONLY);
    if (descriptor < 0) return -errno;
    info->fh = (unsigned long)descriptor;
    return 0;
}

static int readFile(const char* path, char* buffer, size_t size, off_t offset,
                    struct fuse_file_info* info) {
    (void)path;
    // A request that reaches the bad byte fails whole: a short count would
    // tell the kernel the file ends there.
    if ((long long)(offset + (off_t)size) > failFrom) return -EIO;
    const ssize_t n = pread((int)info->fh, buffer, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int releaseFile(const char* path, struct fuse_file_info* info) {
    (void)path;
    close((int)info->fh);
    return 0;
}

static const struct fuse_operations operations = {
    .getattr = getAttributes,
    .open = openFile,
    .read = readFile,
    .release = releaseFile,
    .readdir = readFolder,
};

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s FOLDER MOUNTPOINT OFFSET [FUSE options...]\n", argv[0]);
        return 2;
    }
    if (!realpath(argv[1], source)) {
        perror(argv[1]);
        return 1;
    }
    failFrom = atoll(argv[3]);
    // fuse_main reads the mount point and its own options; the offset is ours.
    char* fuseArgs[argc];
    int count = 0;
    fuseArgs[count++] = argv[0];
    fuseArgs[count++] = argv[2];
    for (int i = 4; i < argc; ++i) fuseArgs[count++] = argv[i];
    return fuse_main(count, fuseArgs, &operations, NULL);
}

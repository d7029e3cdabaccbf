// What a descriptor points at, to tell whether standard output was moved.
#pragma once

#include <sys/stat.h>
#include <utility>

#include <QByteArray>

inline std::pair<dev_t, ino_t> fdIdentity(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

inline std::pair<dev_t, ino_t> pathIdentity(const char *path)
{
    struct stat st {};
    if (stat(path, &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

#pragma once
// The number of threads of this process, as /proc/self/task lists them.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>

namespace orbelin_test {

inline int countThreads() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        std::perror("opendir /proc/self/task");
        std::exit(EXIT_FAILURE);
    }
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

}  // namespace orbelin_test

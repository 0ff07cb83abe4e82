// A disk that fills up after `bytes`: while the object lives, no file of this process grows
// past that size, and a write that would gets EFBIG instead of the signal that would end the
// process. Only the soft limit is lowered, so the old limit comes back with the object.
#pragma once

#include <sys/resource.h>

#include <csignal>

class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_limit_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_limit_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // False when the limit could not be set (the test should then skip).
    bool ok() const { return ok_; }

private:
    rlimit old_limit_{};
    void (*old_handler_)(int) = nullptr;
    bool ok_ = false;
};

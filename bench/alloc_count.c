/* A preloaded counter of the allocations that the program's own code makes, frame by frame.
   Every malloc, calloc, realloc and operator new whose caller lies in the main executable is
   counted against the current frame; a frame ends at each buffer swap. At exit the counts go
   to the file named by ALLOC_COUNT_OUT, one line per frame. Allocations made inside libraries
   (the GL driver, the C++ library's own helpers) are not the program's and are not counted. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { kMaxFrames = 1 << 16 };

static uintptr_t exe_base, exe_low, exe_high;
static unsigned frame_counts[kMaxFrames];
static unsigned frame;
static void* (*real_malloc)(size_t);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);
static void (*real_swap)(void*);

/* dlsym may itself ask for memory before real_calloc is known; a small static pool serves it. */
static char early_pool[4096];
static size_t early_used;

static int FindExecutable(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    (void)data;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* header = &info->dlpi_phdr[i];
        if (header->p_type != PT_LOAD || !(header->p_flags & PF_X)) continue;
        exe_base = info->dlpi_addr;
        exe_low = info->dlpi_addr + header->p_vaddr;
        exe_high = exe_low + header->p_memsz;
    }
    return 1; /* the first object is the main program */
}

/* The callers of the counted allocations after the first frames, for finding where they come
   from (addr2line on the offsets that the exit writes to ALLOC_CALLERS_OUT). */
enum { kMaxCallers = 64, kDepth = 12, kLoadFrames = 3 };
static void* callers[kMaxCallers][kDepth];
static int caller_depths[kMaxCallers];
static unsigned caller_frames[kMaxCallers];
static unsigned caller_count;

static void Note(void* caller) {
    if (!exe_high) {
        dl_iterate_phdr(FindExecutable, NULL);
        void* warm[1];
        backtrace(warm, 1); /* loads the unwinder now, not during a counted frame */
    }
    const uintptr_t at = (uintptr_t)caller;
    if (at < exe_low || at >= exe_high || frame >= kMaxFrames) return;
    frame_counts[frame]++;
    if (frame >= kLoadFrames && caller_count < kMaxCallers) {
        caller_frames[caller_count] = frame;
        caller_depths[caller_count] = backtrace(callers[caller_count], kDepth);
        caller_count++;
    }
}

void* malloc(size_t size) {
    if (!real_malloc) real_malloc = (void* (*)(size_t))dlsym(RTLD_NEXT, "malloc");
    Note(__builtin_return_address(0));
    return real_malloc(size);
}

void* calloc(size_t count, size_t size) {
    if (!real_calloc) {
        const size_t bytes = (count * size + 15) & ~(size_t)15;
        if (early_used + bytes <= sizeof early_pool) {
            void* block = early_pool + early_used;
            early_used += bytes;
            real_calloc = (void* (*)(size_t, size_t))dlsym(RTLD_NEXT, "calloc");
            return block; /* static storage is already zero */
        }
        return NULL;
    }
    Note(__builtin_return_address(0));
    return real_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    if (!real_realloc) real_realloc = (void* (*)(void*, size_t))dlsym(RTLD_NEXT, "realloc");
    Note(__builtin_return_address(0));
    return real_realloc(block, size);
}

static void* NewBlock(size_t size, void* caller) {
    if (!real_malloc) real_malloc = (void* (*)(size_t))dlsym(RTLD_NEXT, "malloc");
    Note(caller);
    void* block = real_malloc(size ? size : 1);
    if (!block) abort();
    return block;
}

/* operator new (size) and operator new[] (size), by their link names. */
void* _Znwm(size_t size) {
    return NewBlock(size, __builtin_return_address(0));
}
void* _Znam(size_t size) {
    return NewBlock(size, __builtin_return_address(0));
}

void SDL_GL_SwapWindow(void* window) {
    if (!real_swap) real_swap = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real_swap(window);
    frame++;
}

__attribute__((destructor)) static void WriteCounts(void) {
    const char* path = getenv("ALLOC_COUNT_OUT");
    if (!path) return;
    FILE* out = fopen(path, "w");
    if (!out) return;
    for (unsigned i = 0; i <= frame && i < kMaxFrames; ++i) fprintf(out, "%u\n", frame_counts[i]);
    fclose(out);
    const char* callers_path = getenv("ALLOC_CALLERS_OUT");
    if (!callers_path || !(out = fopen(callers_path, "w"))) return;
    for (unsigned i = 0; i < caller_count; ++i) {
        fprintf(out, "%u", caller_frames[i]);
        for (int j = 0; j < caller_depths[i]; ++j) {
            const uintptr_t at = (uintptr_t)callers[i][j];
            if (at >= exe_low && at < exe_high) fprintf(out, " 0x%lx", (unsigned long)(at - exe_base));
        }
        fprintf(out, "\n");
    }
    fclose(out);
}

// Stand-ins for the services a DOS C library gave the program: ending the run,
// the heap blocks the program names, and case-insensitive text compares.
#pragma once

#include <cstddef>

namespace platform {

// Ends the program at once with an exit status, giving the terminal back.
[[noreturn]] void exitProgram(int status);
// Tests replace the end of the run (they throw instead of exiting).
using ExitHandler = void (*)(int status);
void setExitHandler(ExitHandler handler);
// What gives the terminal back before the run ends; the console sets it
// when a backend takes the terminal.
using BeforeExit = void (*)();
void setBeforeExit(BeforeExit giveBack);

// The heap blocks whose failure the program reports: the index, a card's
// text, the cells under a menu. A seam, so that tests can make one fail.
void* allocate(size_t bytes);
void release(void* block);
// The nth call of allocate from now (1-based) returns null; 0 turns it off.
void failAllocation(long nth);
// Calls of allocate since the program started, and the size the last one asked for.
long allocationCount();
size_t lastAllocationSize();

// ASCII case folding only; every other byte compares as itself.
int stricmp(const char* a, const char* b);
int strnicmp(const char* a, const char* b, size_t n);
char* strupr(char* s);
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace platform

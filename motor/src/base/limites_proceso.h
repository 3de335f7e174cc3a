// What this process may really use, and the engine's settings that follow from it: the
// database's memory limit and threads, and how many malloc arenas the process keeps. A process
// may be held far below the machine's memory and cores (an address-space limit, a cgroup, a
// CPU affinity), and settings taken from the machine alone then run it out of memory.
#pragma once

#include <cstdint>
#include <optional>

namespace hk {

struct LimitesProceso {
  uint64_t memoria_fisica = 0;      // the machine's memory
  std::optional<uint64_t> cgroup;   // memory.max of this process's cgroup (v2)
  std::optional<uint64_t> espacio;  // RLIMIT_AS
  unsigned cpus = 1;                // the CPUs this process may run on
};

struct AjustesMotor {
  uint64_t memoria = 0;  // the database's memory limit, in bytes
  unsigned hilos = 1;    // the database's threads
  unsigned arenas = 0;   // the most malloc arenas (0: as the C library chooses)
};

// Reads the limits of this process (sysconf, /proc/self/cgroup and the cgroup's memory.max,
// getrlimit, sched_getaffinity).
LimitesProceso leer_limites_proceso();

// The settings for those limits. Of the memory the process may keep, the database gets
// four fifths, as it takes by itself from the machine's memory. Under an address-space limit,
// which also counts what is reserved and never used (thread stacks, libraries, malloc arenas,
// the database's own allocations outside its buffers), it gets half of what is left after
// those, and the process keeps a few malloc arenas. Threads: one per CPU, and no more than one
// for each 128 MiB of the database's memory.
AjustesMotor ajustes_para(const LimitesProceso& l);

}  // namespace hk

#ifndef HARVOLIN_SIMULATION_RANDOM_ENGINE_H_
#define HARVOLIN_SIMULATION_RANDOM_ENGINE_H_

#include <random>

namespace harvolin {

/// The engine every draw of the program uses. Code that draws takes it by
/// reference, so tests can pass one with a fixed seed.
using RandomEngine = std::mt19937_64;

/// The program's one generator, seeded once from the system's entropy
/// (its whole state, through std::random_device and std::seed_seq) the first
/// time it is asked for, and never reseeded.
RandomEngine& program_random_engine();

}  // namespace harvolin

#endif  // HARVOLIN_SIMULATION_RANDOM_ENGINE_H_

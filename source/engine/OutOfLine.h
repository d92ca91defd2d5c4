#pragma once

// Marks for the rarer paths of the per-sample code: kept out of line, so that the common paths
// they branch off from need fewer registers. MARROWFEN_COLD also tells the compiler the path is rare.
#if defined (_MSC_VER)
 #define MARROWFEN_NOINLINE __declspec (noinline)
 #define MARROWFEN_COLD __declspec (noinline)
#elif defined (__GNUC__)
 #define MARROWFEN_NOINLINE __attribute__ ((noinline))
 #define MARROWFEN_COLD __attribute__ ((cold, noinline))
#else
 #define MARROWFEN_NOINLINE
 #define MARROWFEN_COLD
#endif

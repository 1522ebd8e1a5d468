#ifndef HARVOLIN_SAVING_REPLACEMENT_ROUTE_H_
#define HARVOLIN_SAVING_REPLACEMENT_ROUTE_H_

namespace harvolin {

/// How the new content of a saved file reaches its target
/// (ReplacementFile::Route).
enum class ReplacementRoute {
  kAnonymous,  ///< a file without a name beside the target, named at commit
  kNamed,      ///< a hidden file ".<target name>.XXXXXX.harvolin-tmp" beside
               ///< the target, removed also when a signal ends the program
  kInPlace,    ///< the target itself, truncated (its directory is read-only)
};

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_REPLACEMENT_ROUTE_H_

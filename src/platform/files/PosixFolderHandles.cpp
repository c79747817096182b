/*
 * Caches open folder descriptors by path so that later opens and lookups can work relative to
 * them. Open reaches a path in one of three ways: through a cached parent, by the whole path, or
 * by opening parents one by one. Find and Remember keep slots_ and ages_ as a least-recently-used
 * cache bounded by capacity_, and all three run under mutex_. ForLookups first checks two
 * thread-local recent slots without taking the lock. Clear bumps generation_ and then empties the
 * shared cache; descriptors still held elsewhere close when their last FolderRef goes.
 */
#include "platform/files/PosixFolderHandles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace ovik {

FolderHandle::~FolderHandle() { close(fd_); }

bool SplitLastComponent(const std::string& path, std::string& parent, std::string& name) {
  // Examples: "/a/b" gives parent "/a" and name "b"; "/a" gives parent "" (the root) and name "a";
  // "a/" gives parent "a" and an empty name.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  parent.assign(path, 0, slash);
  name.assign(path, slash + 1);
  return true;
}

namespace {

// O_PATH descriptors serve only as bases for the *at calls; a listing needs O_RDONLY so that
// getdents64 can read it.
constexpr int kLookupFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kListingFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

FolderRef Adopt(int fd, int& error) {
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  error = 0;
  return std::make_shared<const FolderHandle>(fd);
}

}  // namespace

const FolderHandles::Slot* FolderHandles::Find(const std::string& path) {
  const auto found = slots_.find(path);
  if (found == slots_.end()) return nullptr;
  // Moving the key to the front keeps ages_ in order of use, so eviction always takes the back,
  // the least recently used.
  ages_.splice(ages_.begin(), ages_, found->second.age);
  return &found->second;
}

void FolderHandles::Remember(const std::string& path, FolderRef folder, int error) {
  if (const auto found = slots_.find(path); found != slots_.end()) {
    found->second.folder = std::move(folder);
    found->second.error = error;
    ages_.splice(ages_.begin(), ages_, found->second.age);
    return;
  }
  ages_.push_front(path);
  slots_.emplace(path, Slot{std::move(folder), error, ages_.begin()});
  // Eviction drops only the cache's own reference; a FolderRef held by a caller keeps its
  // descriptor open.
  while (slots_.size() > capacity_) {
    slots_.erase(ages_.back());
    ages_.pop_back();
  }
}

// Opens `path` relative to its parent when the parent is at hand, by the
// whole path when that is short enough for the system, and otherwise
// relative to its parent opened first the same way.
FolderRef FolderHandles::Open(const std::string& path, int flags, int& error) {
  if (path.empty()) return Adopt(open("/", flags), error);
  std::string parent;
  std::string name;
  if (!SplitLastComponent(path, parent, name)) return Adopt(open(path.c_str(), flags), error);
  if (name.empty()) {
    // A trailing or doubled separator names the folder before it.
    if (parent.empty()) return Adopt(open("/", flags), error);
    return Open(parent, flags, error);
  }
  FolderRef parentFolder;
  // Find and Remember touch the shared map and list, so every caller of Open holds mutex_.
  if (const Slot* known = Find(parent)) {
    // A remembered failure is returned without retrying until Clear runs or a successful listing
    // replaces it.
    if (!known->folder) {
      error = known->error;
      return nullptr;
    }
    parentFolder = known->folder;
  } else if (path.size() < PATH_MAX) {
    // A path shorter than PATH_MAX is opened whole, and its parent is not cached.
    return Adopt(open(path.c_str(), flags), error);
  } else {
    parentFolder = Open(parent, kLookupFlags, error);
    Remember(parent, parentFolder, error);
    if (!parentFolder) return nullptr;
  }
  return Adopt(openat(parentFolder->fd(), name.c_str(), flags), error);
}

FolderHandles::RecentFolders& FolderHandles::RecentOfThisThread() {
  thread_local RecentFolders recent;
  return recent;
}

const FolderHandle* FolderHandles::ForLookups(std::string_view path, int& error) {
  RecentFolders& recent = RecentOfThisThread();
  const std::uint64_t generation = generation_.load(std::memory_order_acquire);
  // This is the lock-free path: a slot matches only for this cache and the current generation, so
  // a Clear from any thread makes it miss.
  for (Recent& known : recent) {
    if (known.owner == this && known.generation == generation && known.path == path) {
      known.lastUse = ++recentUses_;
      error = 0;
      return known.folder.get();
    }
  }
  FolderRef folder;
  const std::string key(path);
  {
    std::lock_guard lock(mutex_);
    if (const Slot* known = Find(key)) {
      error = known->error;
      folder = known->folder;
    } else {
      folder = Open(key, kLookupFlags, error);
      Remember(key, folder, error);
    }
  }
  if (!folder) return nullptr;
  // Overwrites the slot this thread used less recently. The returned pointer stays valid while
  // that slot holds the FolderRef. Failures are never kept here.
  Recent& oldest = recent[0].lastUse <= recent[1].lastUse ? recent[0] : recent[1];
  oldest.owner = this;
  oldest.generation = generation;
  oldest.path = path;
  oldest.folder = std::move(folder);
  oldest.lastUse = ++recentUses_;
  return oldest.folder.get();
}

FolderRef FolderHandles::ForListing(const std::string& path, int& error) {
  std::lock_guard lock(mutex_);
  // The descriptor is always new, so its read position belongs to this listing alone.
  FolderRef folder = Open(path, kListingFlags, error);
  // A folder that can be searched but not read still serves lookups; only
  // a listing that worked replaces what is known.
  if (folder) Remember(path, folder, 0);
  return folder;
}

void FolderHandles::Clear() {
  // Other threads' recent slots cannot be reached from here; the new generation makes them miss,
  // though they keep their descriptors until overwritten.
  generation_.fetch_add(1, std::memory_order_acq_rel);
  for (Recent& known : RecentOfThisThread())
    if (known.owner == this) known = Recent{};
  std::lock_guard lock(mutex_);
  slots_.clear();
  ages_.clear();
}

}  // namespace ovik

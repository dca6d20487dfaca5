#ifdef MT2D_HAVE_MUMPS

#include "vqn2di/numerics/mumps_library.h"

#include <dlfcn.h>

#include <deque>

namespace vqn2di {

namespace {

// The path of the shared object that holds `symbol`; empty when unknown.
const char* object_of(const void* symbol) {
  Dl_info info{};
  if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  return info.dli_fname;
}

// Loads both MUMPS libraries again into one new namespace; false (nothing
// kept) when the loader cannot.
bool load_copy(MumpsCopy& c) {
  const char* zlib = object_of(reinterpret_cast<const void*>(&zmumps_c));
  const char* clib = object_of(reinterpret_cast<const void*>(&cmumps_c));
  if (zlib == nullptr || clib == nullptr) return false;
  void* z = dlmopen(LM_ID_NEWLM, zlib, RTLD_NOW | RTLD_LOCAL);
  if (z == nullptr) return false;
  Lmid_t space = 0;
  void* cl = nullptr;
  if (dlinfo(z, RTLD_DI_LMID, &space) == 0) cl = dlmopen(space, clib, RTLD_NOW | RTLD_LOCAL);
  void* zf = dlsym(z, "zmumps_c");
  void* cf = cl != nullptr ? dlsym(cl, "cmumps_c") : nullptr;
  if (zf == nullptr || cf == nullptr) {
    if (cl != nullptr) dlclose(cl);
    dlclose(z);
    return false;
  }
  // The namespace stays loaded for the life of the process.
  c.zmumps = reinterpret_cast<void (*)(ZMUMPS_STRUC_C*)>(zf);
  c.cmumps = reinterpret_cast<void (*)(CMUMPS_STRUC_C*)>(cf);
  return true;
}

class Registry {
 public:
  MumpsCopy& claim() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (copies_.empty()) {
      MumpsCopy& first = copies_.emplace_back();
      first.zmumps = &zmumps_c;
      first.cmumps = &cmumps_c;
    }
    MumpsCopy* best = &copies_.front();
    for (MumpsCopy& c : copies_)
      if (c.users < best->users) best = &c;
    if (best->users > 0 && can_load_ && int(copies_.size()) < kMaxMumpsCopies) {
      MumpsCopy& fresh = copies_.emplace_back();
      if (load_copy(fresh)) {
        best = &fresh;
      } else {
        copies_.pop_back();
        can_load_ = false;
      }
    }
    ++best->users;
    return *best;
  }

  void release(MumpsCopy& c) {
    const std::lock_guard<std::mutex> hold(lock_);
    --c.users;
  }

  int loaded() {
    const std::lock_guard<std::mutex> hold(lock_);
    return int(copies_.size());
  }

 private:
  std::mutex lock_;
  std::deque<MumpsCopy> copies_;  // addresses stay put as copies are added
  bool can_load_ = true;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

MumpsClaim::MumpsClaim() : copy_(&registry().claim()) {}

MumpsClaim::~MumpsClaim() { registry().release(*copy_); }

int mumps_copies_loaded() { return registry().loaded(); }

}  // namespace vqn2di

#endif

#pragma once
// The placements the display thread hands over to a window's thread, which
// the program learns there. The display thread reads the program's state of
// the window now and then to send X what the program changed; such a read
// is as new as what the window was given only when nothing was on its way
// to the window when it was read, nor handed over since. (A placement that
// arrives between the read and the look at the count would make the older
// state read look like a change of the program's own.)
#include <atomic>

namespace vqplatform {

class PlacementHandOver {
 public:
  // On the display thread, as a placement is queued for the window's thread.
  void Sent() {
    ++sent_;
    ++onItsWay_;
  }
  // On the window's thread, once the program has it (or it was dropped).
  void Arrived() { --onItsWay_; }
  bool OnItsWay() const { return onItsWay_.load() > 0; }

  struct Mark {
    bool onItsWay = true;
    unsigned long sent = 0;
  };
  // Taken on the display thread before the program's state is read.
  Mark BeforeRead() const { return Mark{OnItsWay(), sent_.load()}; }
  // What was read after `mark` holds every placement the window was given.
  bool ReadIsCurrent(const Mark& mark) const { return !mark.onItsWay && !OnItsWay() && sent_.load() == mark.sent; }

 private:
  std::atomic<int> onItsWay_{0};
  std::atomic<unsigned long> sent_{0};
};

}  // namespace vqplatform

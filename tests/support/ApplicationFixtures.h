// Shared by the application object's tests: a data object that reports its release, callbacks
// from lambdas, and a guard that ends a main loop that would otherwise hang the test.
#pragma once

#include <glib.h>

#include <atomic>
#include <functional>

#include "platform/gtk/macApplication.h"

namespace sp::test {

// Counts its releases into a counter the test owns.
class TReleaseProbe : public TRefObject {
 public:
  explicit TReleaseProbe(std::atomic<int>* released, int value = 0)
      : Value(value), Released(released) {}
  const int Value;

 protected:
  void DISPOSE() override {
    Released->fetch_add(1);
    TRefObject::DISPOSE();
  }

 private:
  std::atomic<int>* Released;
};

using TAppCallback = std::function<void(uint32_t EventId, TRefObject* Data)>;

// Registers body for the id; body must outlive the registration (the application).
inline void OnEvent(TmacApplication* app, uint32_t id, TAppCallback* body) {
  app->REGISTEREVENT(id, {body, [](void* o, TRefObject*, uint32_t eventId, TRefObject* data) {
                            (*static_cast<TAppCallback*>(o))(eventId, data);
                          }});
}

// Terminates the application after limitMs should RUN not have returned by then.
class LoopGuard {
 public:
  explicit LoopGuard(unsigned limitMs)
      : Source(g_timeout_add(
            limitMs,
            [](gpointer self) -> gboolean {
              static_cast<LoopGuard*>(self)->Fired = true;
              if (MACAPP) MACAPP->TERMINATE();
              return G_SOURCE_REMOVE;
            },
            this)) {}
  ~LoopGuard() {
    if (!Fired) g_source_remove(Source);
  }
  bool Fired = false;

 private:
  unsigned Source;
};

// Runs fn on the main loop after delayMs.
inline void After(unsigned delayMs, std::function<void()> fn) {
  auto* held = new std::function<void()>(std::move(fn));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, delayMs,
      [](gpointer f) -> gboolean {
        (*static_cast<std::function<void()>*>(f))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer f) { delete static_cast<std::function<void()>*>(f); });
}

}  // namespace sp::test

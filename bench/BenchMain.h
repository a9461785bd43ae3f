// What the benchmark programs that run on the library's units share: the units brought up around
// the run, and the benchmark run itself.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>

#include "base/BaseUnits.h"
#include "imaging/ImagingUnits.h"
#include "engine/EngineUnits.h"
#include "presentation/PresentationUnits.h"
#include "render/RenderUnits.h"

namespace sp::bench {

// The base and imaging units live as long as this; shared pictures must go before it does, so
// that the leak report at finalisation stays silent.
struct TImagingUnits {
  TImagingUnits() {
    InitializeBaseUnits();
    InitializeImagingUnits();
  }
  ~TImagingUnits() {
    FinalizeImagingUnits();
    FinalizeBaseUnits();
  }
  TImagingUnits(const TImagingUnits&) = delete;
  TImagingUnits& operator=(const TImagingUnits&) = delete;
};

// The presentation units on top of base and imaging, for the benchmarks that open shows.
struct TPresentationUnits : TImagingUnits {
  TPresentationUnits() { InitializePresentationUnits(); }
  ~TPresentationUnits() { FinalizePresentationUnits(); }
};

// Mesa's software renderer, off screen unless withoutDisplay is false; set before the render
// units come up. A value the caller's environment already has stays.
inline void UseSoftwareGl(bool withoutDisplay = true) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  if (withoutDisplay) setenv("EGL_PLATFORM", "surfaceless", 0);
}

// The rendering units over the presentation ones, for the benchmarks that draw.
struct TRenderUnits : TPresentationUnits {
  TRenderUnits() { InitializeRenderUnits(); }
  ~TRenderUnits() { FinalizeRenderUnits(); }
};

// The engine's units over the rendering ones, for the benchmarks that draw the engine's frames.
struct TEngineUnits : TRenderUnits {
  TEngineUnits() { InitializeEngineUnits(); }
  ~TEngineUnits() { FinalizeEngineUnits(); }
};

// Freed pictures stay with the process, so that neither side of a comparison pays the kernel's
// page faults of fresh memory on every iteration (which of them would depends on the order of
// frees alone).
inline void KeepFreedMemory() {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
}

inline int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace sp::bench

/*
 * Ties a print job to the lifetime of a drawing surface: construction begins the job and takes its
 * cairo context, and disposal ends and sends it.
 */
#include "platform/printing/macFramePrinter.h"

#include <cmath>

namespace sp {
namespace {

TRect Rounded(const TPageRect& r) {
  return {int32_t(std::lround(r.Left)), int32_t(std::lround(r.Top)),
          int32_t(std::lround(r.Right)), int32_t(std::lround(r.Bottom))};
}

}  // namespace

TPrinterContextSurface::TPrinterContextSurface(TPrinterSession* job, bool ownsJob)
    : Job(ownsJob ? TRef<TPrinterSession>(job) : TRef<TPrinterSession>::Share(job)) {
  if (Job) Context = Job->BEGINPRINT();
}

TRect TPrinterContextSurface::PRINTRECT() {
  return Job ? Rounded(Job->GETPRINTABLERECT()) : TRect{};
}

TRect TPrinterContextSurface::GETSURFACEBOUNDS() {
  return Job ? Rounded(Job->GETPAPERRECT()) : TRect{};
}

void TPrinterContextSurface::DISPOSE() {
  // The context belongs to the job, and ENDPRINT destroys it, so the surface lets go first.
  Context = nullptr;
  if (Job) Job->ENDPRINT();
  Job.Reset();
  TContextSurface::DISPOSE();
}

}  // namespace sp

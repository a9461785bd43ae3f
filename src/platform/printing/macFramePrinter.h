// The draw surface on a print job's page: made after the viewer confirmed the print dialog, it
// begins the job's document, is drawn into, and ends the page and sends the job when freed.
// Coordinates are the paper's points from its top-left corner, the same frame for the printable
// area, the bounds and every drawing, so a picture drawn at PRINTRECT's corner lands there.
//
// Threads: main thread only.
#pragma once

#include "base/core/Types.h"
#include "platform/cairo/macDrawFrames.h"
#include "platform/printing/macPrinter.h"

namespace sp {

class TPrinterContextSurface : public TContextSurface {
 public:
  // Begins the job's document; Context stays nil (nothing is drawn) when it cannot begin. An owned
  // job's reference is the surface's; otherwise it takes one of its own.
  TPrinterContextSurface(TPrinterSession* job, bool ownsJob);

  // The printable area, each edge rounded.
  TRect PRINTRECT();
  // The whole paper, each edge rounded.
  TRect GETSURFACEBOUNDS() override;
  bool NEEDTRANSLATE() override { return false; }
  TPrinterSession* GETJOB() const { return Job.get(); }

 protected:
  // Ends the page and the job.
  void DISPOSE() override;

 private:
  TRef<TPrinterSession> Job;
};

}  // namespace sp

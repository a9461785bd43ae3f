/*
 * Checks where a new child frame lands in its parent's doubly linked list, and that the list stays
 * whole when a frame in the middle is freed.
 */
#include "ui/controls/mvDrawFrames.h"

#include <gtest/gtest.h>

#include <vector>

#include "FrameTreeFixtures.h"

namespace sp {
namespace {

using test::TFrameTree;
using test::TMemoryFrame;

std::vector<TDrawFrame*> Children(TDrawFrame* parent) {
  std::vector<TDrawFrame*> out;
  for (TDrawFrame* f = parent->FirstChild; f; f = f->Next) out.push_back(f);
  // Walks back from the last child, putting each frame at the front, so both lists agree only if
  // the Prev links mirror the Next links.
  std::vector<TDrawFrame*> back;
  for (TDrawFrame* f = parent->LastChild; f; f = f->Prev) back.insert(back.begin(), f);
  EXPECT_EQ(out, back) << "the links back agree";
  return out;
}

TEST(DrawFrames, InsertFramePlacesTheNewFrameJustBelowItsSibling) {
  TFrameTree tree;
  TRef<TMemoryFrame> parent(new TMemoryFrame(&tree));
  TRef<TMemoryFrame> other(new TMemoryFrame(&tree));
  TDrawFrame* a = parent->ADDFRAME();
  TDrawFrame* b = parent->ADDFRAME();
  TDrawFrame* first = parent->INSERTFRAME(a);
  EXPECT_EQ(Children(parent.get()), (std::vector<TDrawFrame*>{first, a, b}));
  TDrawFrame* middle = parent->INSERTFRAME(b);
  EXPECT_EQ(Children(parent.get()), (std::vector<TDrawFrame*>{first, a, middle, b}));
  // Without a sibling of this frame to go below, the new frame is the last.
  TDrawFrame* foreign = other->ADDFRAME();
  // The sibling belongs to another parent, so linking beside it would put the new frame in the
  // wrong list; both lists are checked below for that reason.
  TDrawFrame* last = parent->INSERTFRAME(foreign);
  TDrawFrame* end = parent->INSERTFRAME(nullptr);
  EXPECT_EQ(Children(parent.get()), (std::vector<TDrawFrame*>{first, a, middle, b, last, end}));
  EXPECT_EQ(Children(other.get()), (std::vector<TDrawFrame*>{foreign}));
  // A frame freed from the middle leaves the chain whole.
  Free(middle);
  EXPECT_EQ(Children(parent.get()), (std::vector<TDrawFrame*>{first, a, b, last, end}));
}

}  // namespace
}  // namespace sp

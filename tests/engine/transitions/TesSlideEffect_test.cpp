/*
 * Checks how a project section becomes a filter that plays an effect slide, and when a plain
 * dissolve takes its place. The fixture opens a small show, and its helpers ask GETREALSLIDEFILTER
 * for a filter on one of the show's slides. The tests then set a phase, a background or an
 * effecter's cells and look at the effect slide that results. The producer behind these slides is
 * cached in TesSlideEffect, outside the fixture, so it is state that tests share unless it is
 * dropped. It is built on the loader's host and has to go before that host does.
 */
#include "engine/transitions/TesSlideEffect.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "CustomTransitionShow.h"
#include "FakeEffecter.h"
#include "base/containers/mvLists.h"
#include "engine/transitions/Dev3DEffects2.h"
#include "imaging/images/mvImage.h"
#include "presentation/objects/ImageObject.h"

namespace sp {
namespace {

using test::TCustomTransitionShow;
using test::TFakeEffecter;

constexpr int32_t kWidth = 64, kHeight = 48;

struct CustomShow : ::testing::Test {
  CustomShow()
      : Show(test::MakeSource(test::CustomTransitionProject(kWidth, kHeight)).get(), kWidth,
             kHeight) {}
  // A destructor's body runs before the members are destroyed, so the producer goes while Show
  // still holds the loader and its host. It also leaves the cache empty for the next test, and one
  // of them expects to find it so.
  ~CustomShow() override { TesSlideEffect::DROPPRODUCER(); }

  // A null section name is handed on as a null section, which is how a test asks for the case
  // without one.
  TRef<TDrawFilter> Filter(TDrawItem* item, const char16_t* section) {
    return TRef<TDrawFilter>(GETREALSLIDEFILTER(
        item, section ? Show.Source->Ini->FINDSECTION(section) : nullptr, false));
  }
  // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a value.
  // On a wrong type the caller gets an empty reference and has to assert on it before use.
  TRef<TRealSlideFilter> Custom(const char16_t* section) {
    TRef<TDrawFilter> f = Filter(Show.Outgoing.get(), section);
    auto* custom = dynamic_cast<TRealSlideFilter*>(f.get());
    EXPECT_TRUE(custom);
    // Detach moves the reference from f to the result, so it is not released twice. When the cast
    // failed, f keeps the filter and releases it on return.
    return custom ? TRef<TRealSlideFilter>(static_cast<TRealSlideFilter*>(f.Detach()))
                  : TRef<TRealSlideFilter>();
  }

  TCustomTransitionShow Show;
};

// An item that can be drawn but is not a slide, to reach the fallback by type.
class TPlainItem : public TDrawItem {
 public:
  void DRAWTO(TDeviceDrawer*) override {}
};

// The typeid comparison wants exactly TAlphaFilter, so a class derived from it would not pass as a
// dissolve.
bool IsDissolve(TDrawFilter* f) { return f && typeid(*f) == typeid(TAlphaFilter); }

TEST_F(CustomShow, WhatIsNotASlideOfAProducerOrHasNoSectionDissolves) {
  ASSERT_TRUE(Show.Outgoing);
  TRef<TPlainItem> plain(new TPlainItem);
  // This slide is created directly on the loader's host instead of coming from a producer, and
  // that alone must lead to the dissolve although the section is valid.
  TRef<TTesSlide> hostless(TTesObject::CREATE<TTesSlide>(Show.Loader->GETHOST(), 0, nullptr));
  EXPECT_TRUE(IsDissolve(Filter(nullptr, u"Effect0").get()));
  EXPECT_TRUE(IsDissolve(Filter(plain.get(), u"Effect0").get()));
  EXPECT_TRUE(IsDissolve(Filter(hostless.get(), u"Effect0").get()));
  EXPECT_TRUE(IsDissolve(Filter(Show.Outgoing.get(), nullptr).get()));
  // The fallbacks must be decided before a producer is built, so four refused requests leave the
  // cache empty.
  EXPECT_EQ(TesSlideEffect::CACHEDPRODUCER(), nullptr);

  // Through the factory, as the drawer asks for it.
  TRef<TTesEffect> effect = Show.Effect(u"Effect0");
  TRef<TDrawFilter> made(GETFILTER({0, 0, kWidth, kHeight}, effect.get(), 1000, 0, nullptr, false));
  EXPECT_TRUE(IsDissolve(made.get()));
  // Same effect and rectangle as before; just the item differs, so it is the outgoing slide that
  // turns the dissolve into the custom filter.
  made.Reset(GETFILTER({0, 0, kWidth, kHeight}, effect.get(), 1000, 0, Show.Outgoing.get(), false));
  EXPECT_TRUE(dynamic_cast<TRealSlideFilter*>(made.get()));
}

TEST_F(CustomShow, TheFilterReadsItsSectionAndPlaysItsEffectSlideOverThePhase) {
  TRef<TRealSlideFilter> f = Custom(u"Effect2");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->BgMode, 2);
  EXPECT_FALSE(f->TransparentBg);
  EXPECT_EQ(f->GetRole(), trSlideEffect);
  ASSERT_TRUE(f->EffectSlide);
  EXPECT_EQ(f->GETEFFECTITEM(), f->EffectSlide);
  // The effect slide lasts 1000, so a phase p from 0 to 1 stands for the local time 1000 * p: 0.25
  // gives 250.
  EXPECT_EQ(f->EffectSlide->SlideEnd, 1000);
  EXPECT_TRUE(ISCUSTOMEFFECTSLIDE(f->EffectSlide));
  EXPECT_FALSE(ISCUSTOMEFFECTSLIDE(Show.Outgoing.get()));
  TRef<TRealSlideFilter> clear = Custom(u"Clear");
  ASSERT_TRUE(clear);
  EXPECT_TRUE(clear->TransparentBg);
  EXPECT_EQ(clear->BgMode, 0);

  for (float p : {0.0f, 0.25f, 1.0f}) {
    f->SETPHASE(p);
    EXPECT_EQ(f->PhaseValue, p);
    EXPECT_DOUBLE_EQ(f->EffectSlide->LocalTime, 1000 * p);
  }
  // The effect slide's pictures of index 1 and 2 ask for the transition's buffers.
  int32_t buffers = 0;
  for (TTesObject* object : f->EffectSlide->Items) {
    auto* image = dynamic_cast<TTesImage*>(object);
    if (!image || !image->Image) continue;
    ++buffers;
    // rfind with start position 0 can match at the front only, so this tests for a prefix.
    EXPECT_EQ(image->LoadedName.rfind(u"SlideEffectBuffer", 0), 0u);
  }
  EXPECT_EQ(buffers, 2);
}

TEST_F(CustomShow, OneProducerServesAShowAndAnotherShowGetsItsOwn) {
  TRef<TRealSlideFilter> a = Custom(u"Effect0");
  // A borrowed pointer, good for comparison while the cache still holds this producer.
  TSlideProducer* first = TesSlideEffect::CACHEDPRODUCER();
  ASSERT_TRUE(first);
  TRef<TRealSlideFilter> b = Custom(u"Effect3");
  // Another section of the same show reuses the producer: the cache follows the show's host, not
  // the section.
  EXPECT_EQ(TesSlideEffect::CACHEDPRODUCER(), first);
  EXPECT_EQ(first->GETHOST(), Show.Loader->GETHOST());

  // A second show opened in the same engine.
  TCustomTransitionShow other(
      test::MakeSource(test::CustomTransitionProject(kWidth, kHeight)).get(), kWidth, kHeight);
  TRef<TDrawFilter> c(
      GETREALSLIDEFILTER(other.Outgoing.get(), other.Source->Ini->FINDSECTION(u"Effect1"), false));
  ASSERT_TRUE(dynamic_cast<TRealSlideFilter*>(c.get()));
  ASSERT_TRUE(TesSlideEffect::CACHEDPRODUCER());
  // There is one slot, so the second show's producer has taken the place of the first one.
  EXPECT_EQ(TesSlideEffect::CACHEDPRODUCER()->GETHOST(), other.Loader->GETHOST());

  // The loader that owns the host goes: the producer built on it goes first, and the effect
  // slides made before still play.
  other.Outgoing.Reset();
  other.Incoming.Reset();
  other.Loader.Reset();
  EXPECT_EQ(TesSlideEffect::CACHEDPRODUCER(), nullptr);
  TRef<TRealSlideFilter> d = Custom(u"Effect0");
  ASSERT_TRUE(TesSlideEffect::CACHEDPRODUCER());
  EXPECT_EQ(TesSlideEffect::CACHEDPRODUCER()->GETHOST(), Show.Loader->GETHOST());
  // The producer that made this filter has left the cache since; its effect slide must still take
  // a phase. Getting through the call is the whole check.
  a->SETPHASE(0.5f);
}

TEST(CustomShowHost, TheEffectSlidesOwnDesignSizeStaysOutOfTheLoadersHost) {
  // A section designed at another size than the show: the loader thread reads the host's size
  // for its own slides while the engine thread builds the effect slide on the same host.
  TCustomTransitionShow show(
      test::MakeSource(test::CustomTransitionProject(kWidth, kHeight) +
                       test::CustomEffectSection("Large", "", 640, 480))
          .get(),
      kWidth, kHeight);
  TTesSlideHost* host = show.Loader->GETHOST();
  ASSERT_TRUE(host);
  ASSERT_EQ(host->EffectResourceSize, (TSize{kWidth, kHeight}));
  TRef<TDrawFilter> f(
      GETREALSLIDEFILTER(show.Outgoing.get(), show.Source->Ini->FINDSECTION(u"Large"), false));
  ASSERT_TRUE(dynamic_cast<TRealSlideFilter*>(f.get()));
  ASSERT_TRUE(TesSlideEffect::CACHEDPRODUCER());
  // The section's 640 by 480 belongs to the producer, while the host keeps the show's 64 by 48.
  // Were it written to the host, the loader would size its own slides by it.
  EXPECT_EQ(TesSlideEffect::CACHEDPRODUCER()->GETVIRTSIZE(), (TSize{640, 480}));
  EXPECT_EQ(host->EffectResourceSize, (TSize{kWidth, kHeight}));
  EXPECT_EQ(host->SlidesCount, 2);
  // Without the fixture the order is kept by hand: the filter first, then the producer, and the
  // show with its host at the end of the scope.
  f.Reset();
  TesSlideEffect::DROPPRODUCER();
}

TEST_F(CustomShow, BackgroundModes) {
  const TFColor out = INTTOFCOLOR(test::kOutgoingColour);
  const TFColor in = INTTOFCOLOR(test::kIncomingColour);
  const TFColor own = INTTOFCOLOR(test::kEffectColour);
  struct Case {
    const char16_t* section;
    float phase;
    TFColor expected;
  };
  // Effect0 keeps its own colour, Effect1 takes the outgoing slide's and Effect2 the incoming
  // one's. Effect3 passes from one to the other with the phase, hence its three rows.
  const Case cases[] = {
      {u"Effect0", 0.5f, own}, {u"Effect1", 0.5f, out},           {u"Effect2", 0.5f, in},
      {u"Effect3", 0.0f, out}, {u"Effect3", 0.5f, {100, 0, 100}}, {u"Effect3", 1.0f, in},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&k - cases) << " at " << k.phase);
    TRef<TRealSlideFilter> f = Custom(k.section);
    ASSERT_TRUE(f);
    // The phase is set before the background, because the mixed colour of Effect3 depends on it.
    f->SETPHASE(k.phase);
    f->SETBGPARAMS(Show.Outgoing.get(), Show.Incoming.get());
    EXPECT_EQ(f->EffectSlide->Background.Color1, k.expected);
    // Items that are not slides change nothing.
    f->EffectSlide->Background.Color1 = own;
    f->SETBGPARAMS(nullptr, nullptr);
    EXPECT_EQ(f->EffectSlide->Background.Color1, own);
  }
}

// The cells each picture carries in its tags.
std::vector<TObject*> CellsIn(TTesImage* image) {
  std::vector<TObject*> cells;
  TList* tags = image->Image->GETTAGS();
  // A picture's tags may hold objects of other kinds too, so the cells are picked out by type and
  // keep their order in the list.
  for (int32_t i = 0; i < tags->GetCount(); ++i)
    if (dynamic_cast<TCustomTexture*>(tags->GETITEMS(i))) cells.push_back(tags->GETITEMS(i));
  return cells;
}

TEST_F(CustomShow, CellsGoIntoThePicturesTagsAndAllComeOutAgain) {
  TRef<TRealSlideFilter> f = Custom(u"Effect0");
  ASSERT_TRUE(f);
  f->SETPHASE(0);
  TRef<TFakeEffecter> effecter(new TFakeEffecter);
  std::vector<TTesImage*> images;
  for (TTesObject* object : f->EffectSlide->Items)
    if (auto* image = dynamic_cast<TTesImage*>(object)) images.push_back(image);
  ASSERT_EQ(images.size(), 2u);
  ASSERT_TRUE(images[0]->Image && images[1]->Image);

  f->PUSHBUFFERSINTOIMAGETAGS(effecter.get());
  EXPECT_EQ(f->PUSHEDCOUNT(), 2);
  // Comparing the whole list shows that the first picture holds the first cell and no other, so a
  // swapped or doubled push fails here.
  EXPECT_EQ(CellsIn(images[0]), std::vector<TObject*>{effecter->Cells[0].get()});
  EXPECT_EQ(CellsIn(images[1]), std::vector<TObject*>{effecter->Cells[1].get()});
  f->REMOVEBUFFERSFROMIMAGETAGS();
  EXPECT_TRUE(CellsIn(images[0]).empty());
  EXPECT_TRUE(CellsIn(images[1]).empty());
  // The one reference left is the effecter's own: the push added one for the tag and the removal
  // gave it back.
  EXPECT_EQ(effecter->Cells[0]->GetRefCount(), 1);

  // A filter that goes with its cells still pushed takes them out first; so does a picture
  // that goes while it holds one (it releases the reference it was given).
  f->PUSHBUFFERSINTOIMAGETAGS(effecter.get());
  // The extra reference keeps the picture alive once the filter and its effect slide are gone, so
  // that its tags can still be read.
  TRef<TImage> shared = TRef<TImage>::Share(images[1]->Image);
  f.Reset();
  TList* tags = shared->GETTAGS();
  for (int32_t i = 0; i < tags->GetCount(); ++i)
    EXPECT_FALSE(dynamic_cast<TCustomTexture*>(tags->GETITEMS(i)));
  EXPECT_EQ(effecter->Cells[0]->GetRefCount(), 1);
  EXPECT_EQ(effecter->Cells[1]->GetRefCount(), 1);
}

}  // namespace
}  // namespace sp

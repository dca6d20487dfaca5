#include "kf2d/driver/formats/response_tables.h"

#include <cmath>

#include "textio/layout.h"

namespace kf2d {

namespace {

struct SubsetLayouts {
  textio::Layout title;
  textio::Layout header;
  textio::Layout record;
};

const SubsetLayouts& subset_layouts(int s) {
  static const SubsetLayouts layouts[NSUBSETS] = {
      {textio::Layout("(/,10X,'TE MODE APPARENT RESISTIVITY')"),
       textio::Layout("(/,' IS NRL   Y (M)   IF  FREQ (HZ)  RXY OBSV.  RXY ','STDV.  RXY CALC.  "
                      "RXY MSFT.')"),
       textio::Layout("(1X,I2,I4,F9.1,I4,1P,5E11.3)")},
      {textio::Layout("(/,10X,'TE MODE IMPEDANCE PHASE')"),
       textio::Layout("(/,' IS NRL   Y (M)   IF  FREQ (HZ)    PXY OBSV.  PXY ','STDV.  PXY CALC.  "
                      "PXY MSFT.')"),
       textio::Layout("(1X,I2,I4,F9.1,I4,1P,E11.3,0P,4F11.2)")},
      {textio::Layout("(/,10X,'TM MODE APPARENT RESISTIVITY')"),
       textio::Layout("(/,' IS NRL   Y (M)   IF  FREQ (HZ)  RYX OBSV.  RYX ','STDV.  RYX CALC.  "
                      "RYX MSFT.')"),
       textio::Layout("(1X,I2,I4,F9.1,I4,1P,5E11.3)")},
      {textio::Layout("(/,10X,'TM MODE IMPEDANCE PHASE')"),
       textio::Layout("(/,' IS NRL   Y (M)   IF  FREQ (HZ)    PYX OBSV.  PYX ','STDV.  PYX CALC.  "
                      "PYX MSFT.')"),
       textio::Layout("(1X,I2,I4,F9.1,I4,1P,E11.3,0P,4F11.2)")},
      {textio::Layout("(/,10X,'TE MODE REAL(TIPPER)')"),
       textio::Layout("(/,' IS NRL   Y (M)   IF  FREQ (HZ)   RKZY OBSV. RKZY ','STDV. RKZY CALC. "
                      "RKZY MSFT.')"),
       textio::Layout("(1X,I2,I4,F9.1,I4,1P,E11.3,0P,4F11.3)")},
      {textio::Layout("(/,10X,'TE MODE IMAG(TIPPER)')"),
       textio::Layout("(/,' IS NRL   Y (M)   IF  FREQ (HZ)   IKZY OBSV. IKZY ','STDV. IKZY CALC. "
                      "IKZY MSFT.')"),
       textio::Layout("(1X,I2,I4,F9.1,I4,1P,E11.3,0P,4F11.3)")}};
  return layouts[s - 1];
}

// Observed value, error and computed value of subset s at (f, ks), and
// whether the misfit is the log10 of their ratio (apparent resistivities)
// or their difference.
struct Datum {
  float obs = 0.0f;
  float err = 0.0f;
  float calc = 0.0f;
  bool ratio = false;
};

Datum datum(const TableView& v, int s, int f, int ks, bool computed) {
  const ObservedData& o = v.obs;
  const Responses& r = v.resp;
  auto calc = [&](const FArray2<float>& table) { return computed ? table(f, ks) : 0.0f; };
  switch (s) {
    case 1: return {o.RXYO(f, ks), o.SRXY(f, ks), calc(r.RXY), true};
    case 2: return {o.PXYO(f, ks), o.SPXY(f, ks), calc(r.PXY), false};
    case 3: return {o.RYXO(f, ks), o.SRYX(f, ks), calc(r.RYX), true};
    case 4: return {o.PYXO(f, ks), o.SPYX(f, ks), calc(r.PYX), false};
    case 5: return {o.KZYO(f, ks).real(), o.SKZY(f, ks), computed ? r.KZY(f, ks).real() : 0.0f, false};
    default: return {o.KZYO(f, ks).imag(), o.SKZY(f, ks), computed ? r.KZY(f, ks).imag() : 0.0f, false};
  }
}

}  // namespace

void write_tables(textio::Units& units, int unit, const TableView& v) {
  static const textio::Layout heading("(/,/,10X,'OBSERVED AND COMPUTED MT RESPONSES')");
  static const textio::Layout empty("()");
  const MeshModel& m = v.m;
  units.write(unit, heading);
  for (int s = 1; s <= NSUBSETS; ++s) {
    if (v.ctl.NIOP(s) != 1) continue;
    const SubsetLayouts& lay = subset_layouts(s);
    units.write(unit, lay.title);
    units.write(unit, lay.header);
    for (int ks = 1; ks <= v.obs.NSD; ++ks) {
      units.write(unit, empty);
      const int nrl = m.IRC(ks);
      for (int f = 1; f <= v.obs.NFS(ks); ++f) {
        // A frequency without a computed response (none evaluated, or a
        // station with more frequencies than the forward calculation) shows
        // the observed value and its error only.
        const bool computed = v.computed && v.resp.RXY.contains(f, ks);
        const float freq = m.FREQ.contains(f) ? m.FREQ(f) : 1.0f / v.obs.PER(f, ks);
        const Datum d = datum(v, s, f, ks, computed);
        textio::Values rec{ks, nrl, m.Y(nrl), f, freq, d.obs, d.err};
        if (computed) {
          // The misfit column is left empty where it has no value: an
          // apparent resistivity marked missing (0 or negative, with an
          // error that keeps it out of the misfit) has no logarithm.
          const float misfit = d.ratio ? std::log10(d.obs / d.calc) : d.obs - d.calc;
          rec.add(d.calc);
          if (std::isfinite(misfit)) rec.add(misfit);
        }
        units.write(unit, lay.record, rec);
      }
    }
  }
}

}  // namespace kf2d

// Receiver fields and MT responses of a mode pass.
#include "kf2d/numerics/receivers.h"

#include <cmath>

namespace kf2d {

namespace {

constexpr cdouble I{0.0, 1.0};

// The derivative a stencil describes, from the secondary field F.
cdouble derivative(const FArray1<cfloat>& F, const Stencil& s) {
  // Form 2 is a forward difference, taken in single precision before widening; form 3 goes through
  // three_point_derivative; any other form yields zero, so that term drops out of the field.
  switch (s.form) {
    case 2:
      return cdouble((F(s.n[1]) - F(s.n[0])) / s.h1);
    case 3:
      return three_point_derivative(cdouble(F(s.n[0])), cdouble(F(s.n[1])), cdouble(F(s.n[2])),
                                    s.h1, s.h2, s.s);
    default:
      return cdouble(0.0, 0.0);
  }
}

void size_receiver_state(ReceiverState& rs, int nrc) {
  // The arrays are resized only when the receiver count changes; otherwise they keep the previous
  // pass's values until they are overwritten.
  if (rs.IRSEA.extent(0).size() == nrc) return;
  const std::array<Extent, 1> ext{Extent{1, nrc}};
  rs.IRSEA.resize(ext, -99);
  rs.SRC.resize(ext);
  rs.U.resize(ext);
  rs.V.resize(ext);
  rs.W.resize(ext);
  rs.ST.resize(ext);
}

}  // namespace

void receiver_fields(const MeshModel& m, const FemPass& p, int J, int ir, ReceiverState& rs) {
  const ReceiverStencil st = receiver_stencil(m, p, J);
  rs.ST(ir) = st;
  // IRSEA is never set back to -99 here; receiver_responses does that before each call.
  if (st.ISEAF == 1) rs.IRSEA(ir) = -1;
  const cdouble duz = derivative(p.F, st.vertical);
  const cdouble duy = derivative(p.F, st.horizontal);
  const double omu = p.fc.OMU;
  // In TE, SRC = -i·OMU, so 1/SRC equals the factor i/OMU applied to the derivatives here.
  if (p.IDX == MODE_TE) {
    const cdouble io = I / omu;
    rs.V(ir) = p.BQ(st.KR) + io * duz;
    rs.W(ir) = -(io * duy);
    rs.SRC(ir) = cdouble(0.0, -omu);
    return;
  }
  // The vertical gradient of the total field: the secondary derivative plus the reference term
  // PSIG(kr)·BQ(KR).
  const cdouble gz = duz + p.PSIG(st.kr) * p.BQ(st.KR);
  // The right edge has no element column J, so sub-triangle 4 of the last column is used instead
  // of sub-triangle 2 of column J.
  const float c = J == m.NODEY ? m.SIGE(st.kr, 4, m.NODEY - 1) : m.SIGE(st.kr, 2, J);
  const cdouble src(c, p.fc.OEPS);
  rs.SRC(ir) = src;
  // Rotation by the slope angle; with THETA = 0 this reduces to V = gz/src and W = -duy/src.
  const double cs = std::cos(st.THETA);
  const double sn = std::sin(st.THETA);
  rs.V(ir) = (cs * gz - sn * duy) / src;
  rs.W(ir) = -(sn * gz + cs * duy) / src;
}

void receiver_responses(const MeshModel& m, const FemPass& p, ReceiverState& rs, Responses& resp,
                        std::vector<ReceiverRecord>& records) {
  const int nrc = m.NRC;
  size_receiver_state(rs, nrc);
  records.assign(nrc, ReceiverRecord{});
  const bool te = p.IDX == MODE_TE;
  const int IF = p.IF;
  const float omu = p.fc.OMU;
  // U is normalised by BP at node row k1 and V and W by BQ there; both divisors are the same for
  // every receiver.
  const int k1 = m.NSURF + m.KTOP(1);
  const cdouble n1 = p.BP(k1);
  const cdouble n2 = p.BQ(k1);

  for (int ir = 1; ir <= nrc; ++ir) {
    const int J = m.IRC(ir);
    // V, W and IRSEA are reset because receiver_fields only marks sea-floor receivers.
    rs.V(ir) = cdouble(0.0, 0.0);
    rs.W(ir) = cdouble(0.0, 0.0);
    rs.IRSEA(ir) = -99;
    receiver_fields(m, p, J, ir, rs);
    const ReceiverStencil& st = rs.ST(ir);
    const cdouble u = cdouble(p.F(st.NRX)) + p.BP(st.KR);
    rs.U(ir) = u;
    const cdouble v = rs.V(ir);
    const cdouble w = rs.W(ir);

    ReceiverRecord& rec = records[ir - 1];
    rec.ir = ir;
    rec.J = J;
    rec.Y = m.Y(J);
    rec.values[0] = cfloat(u / n1);
    rec.values[1] = cfloat(v / n2);
    rec.values[2] = cfloat(w / n2);
    // The tipper is taken from the normalised values, so n2 cancels and it equals w/v.
    rec.values[3] = rec.values[2] / rec.values[1];

    // Negating both atan2 arguments shifts the TM phase by 180 degrees: z = -1-1i gives atan2(1,
    // 1), which is 45 degrees.
    const cdouble z = te ? u / v : v / u;
    const double mod = scaled_modulus(z);
    rec.RHO = static_cast<float>(mod * mod / static_cast<double>(omu));
    rec.PHASE = static_cast<float>(
        (te ? std::atan2(z.imag(), z.real()) : std::atan2(-z.imag(), -z.real())) * RAD_TO_DEG);

    if (te) {
      resp.RXY(IF, ir) = rec.RHO;
      resp.PXY(IF, ir) = rec.PHASE;
      resp.KZY(IF, ir) = rec.values[3];
    } else {
      resp.RYX(IF, ir) = rec.RHO;
      resp.PYX(IF, ir) = rec.PHASE;
      resp.KTM(IF, ir) = rec.values[3];
    }
  }
}

}  // namespace kf2d

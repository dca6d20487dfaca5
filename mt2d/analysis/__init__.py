"""Dimensionality, strike and distortion from the impedance and tipper of
a survey: the phase tensor (phase_tensor), Swift's strike and Bahr's skew
(swift_bahr), induction arrows (tipper), statistics of axial angles
(circular), the strike of a line and of each period decade (strike),
static-shift factors against neighbouring sites (static_shift), the
results file and console text (results); `mt2d strike` is their front end
(mt2d.strike).

Angles are degrees clockwise from geographic north (the EDI frame: x
north, y east) unless a name says otherwise.
"""

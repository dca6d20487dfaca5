#!/usr/bin/env python3
"""Independent TE tipper of the cross-program model (contact 10 / 1000 ohm-m
at y = 0, 1 ohm-m block at 4.2-7.8 km, 1-4 km deep; the sites of
tests/e2e/data/make_cross_decks.py), for checking both programs' computed
tipper: cell-centred finite volumes for E along strike, written apart from
both programs, with tall air (E = 1 at its top), wide sides (no flux) and a
deep bottom (E = 0).  Time factor e^{+i omega t}: the numbers are in kf2d's
sign.  Tzy = -(dE/dy)/(dE/dz) at each site's surface point.

Usage: te_tipper_reference.py [h=50] [grow=1.12] [air_top=3e6] [side=3e6] [deep=2e6]
(metres).  Measured: the 100 s values do not change beyond 0.001 for
air_top 1e6..3e7, side 3e5..6e6, deep 2e6..4e6 or h 50..100.  With the
eight standard air rows of vqn2di's TE model in place of the tall air (a
uniform magnetic field above 144 km) it reproduces vqn2di's 100 s tipper
without --tipper's fine air, off by up to 0.045: the air rows, not the
tipper's stencil, made that error."""
import numpy as np, scipy.sparse as sp, scipy.sparse.linalg as sla, sys
MU0=4e-7*np.pi
SITES=[-8100.0,-3000.0,-1200.0,-450.0,450.0,1200.0,2700.0,6000.0,10800.0]
def rho_at(y,z):
    if z<0: return 1e6
    if 4200<y<7800 and 1000<z<4000: return 1.0
    return 10.0 if y<0 else 1000.0
def axis(core_lo, core_hi, h, grow, far_lo, far_hi, hard):
    pts=set(np.arange(core_lo, core_hi+h/2, h).round(6)); pts|=set(hard)
    x=sorted(pts); lo=[x[0]]; d=h
    while lo[-1]>far_lo: d*=grow; lo.append(lo[-1]-d)
    hi=[x[-1]]; d=h
    while hi[-1]<far_hi: d*=grow; hi.append(hi[-1]+d)
    return np.array(sorted(set(lo[::-1][:-1]+x+hi[1:])))
def solve(period, h=50.0, air_top=3.0e6, side=3.0e6, deep=2.0e6, grow=1.12):
    ye=axis(-12000,15000,h,grow,-side,side,[4200,7800])
    zair=[0.0]; d=h
    while zair[-1]>-air_top: zair.append(zair[-1]-d); d*=grow
    zearth=axis(0,5000,h,grow,0,deep,[1000,4000]); zearth=zearth[zearth>=0]
    ze=np.array(sorted(set(zair)|set(zearth)))
    yc=0.5*(ye[1:]+ye[:-1]); zc=0.5*(ze[1:]+ze[:-1]); dy=np.diff(ye); dz=np.diff(ze)
    ny,nz=len(yc),len(zc); w=2*np.pi/period
    idx=lambda j,i: j*ny+i
    sig=np.array([[1.0/rho_at(yc[i],zc[j]) for i in range(ny)] for j in range(nz)])
    rows=[];cols=[];vals=[]; b=np.zeros(ny*nz,complex)
    diag=np.zeros(ny*nz,complex)
    for j in range(nz):
        for i in range(ny):
            k=idx(j,i); a=dy[i]*dz[j]
            diag[k]+= -1j*w*MU0*sig[j,i]*a
            if i>0:
                c=dz[j]/(yc[i]-yc[i-1]); diag[k]-=c; rows.append(k);cols.append(idx(j,i-1));vals.append(c)
            if i<ny-1:
                c=dz[j]/(yc[i+1]-yc[i]); diag[k]-=c; rows.append(k);cols.append(idx(j,i+1));vals.append(c)
            if j>0:
                c=dy[i]/(zc[j]-zc[j-1]); diag[k]-=c; rows.append(k);cols.append(idx(j-1,i));vals.append(c)
            else:  # top: E = 1 at ze[0]
                c=dy[i]/(zc[0]-ze[0]); diag[k]-=c; b[k]-=c*1.0
            if j<nz-1:
                c=dy[i]/(zc[j+1]-zc[j]); diag[k]-=c; rows.append(k);cols.append(idx(j+1,i));vals.append(c)
            else:  # bottom: E = 0
                c=dy[i]/(ze[-1]-zc[j]); diag[k]-=c
    A=sp.csr_matrix((vals+list(diag),(rows+list(range(ny*nz)),cols+list(range(ny*nz)))),shape=(ny*nz,)*2)
    E=sla.spsolve(A.tocsc(),b).reshape(nz,ny)
    j0=np.searchsorted(zc,0.0)  # first earth cell
    ja=j0-1
    Es=E[ja]+(E[j0]-E[ja])*(0-zc[ja])/(zc[j0]-zc[ja])
    dEdz=(E[j0]-E[ja])/(zc[j0]-zc[ja])
    out=[]
    for s in SITES:
        i=np.searchsorted(yc,s)
        # surface E and dE/dy by a parabola through three centres around s
        ii=[i-1,i,i+1]; p=np.polyfit(yc[ii]-s,Es[ii],2); dEdy=p[1]
        q=np.polyfit(yc[ii]-s,dEdz[ii],2); dz_s=q[2]
        out.append(-dEdy/dz_s)
    return np.array(out), (ny,nz)
if __name__=="__main__":
    for T in [1.0,10.0,100.0]:
        t,shape=solve(T, **{k:float(v) for k,v in (a.split('=') for a in sys.argv[1:])})
        print(T, shape, " ".join("%.3f%+.3fi"%(x.real,x.imag) for x in t))

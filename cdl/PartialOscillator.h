#pragma once

namespace cdl
{

/** One partial of a sounding string as a decaying complex phasor (re + i im), rotated
    and damped by a fixed step every sample. A partial below the board's highest mode
    talks to the soundboard through the bridge instead of to the output. */
struct PartialOscillator
{
    double re = 0.0;           // the phasor while it is laid out; it runs in the voice's PartialBank
    double im = 0.0;
    double omega = 0.0;        // rad per sample
    double pulledOmega = 0.0;  // rad per sample when coupled to the board
    double freeDecay = 0.0;    // per-sample decay when not coupled
    double coupledDecay = 0.0; // per-sample decay when coupled
    double bridgeOut = 0.0;    // weight of im in the drive into the board
    double bridgeIn = 0.0;     // the board's pull on the partial: its acceleration per unit of bridge displacement / omega
    double outIm = 0.0;        // weight of im in the direct output
    double outRe = 0.0;        // weight of re in the direct output
    bool boardCoupled = false;
};

} // namespace cdl

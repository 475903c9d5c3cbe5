#pragma once

#include "engine/SmoothRamp.h"

// Linear attack-decay-sustain-release envelope with the same stages, rates and
// operations as juce::ADSR, with two differences, so that parameters may be refreshed
// every block while notes sound: the release rate is fixed when the release starts
// (from the level reached and the release time), so a note released during its attack
// or decay is neither cut nor stretched; and a sustain level changed while it is held
// is reached by a short linear glide instead of a jump.

class LinearEnvelope
{
public:
    struct Parameters
    {
        float attack = 0.1f, decay = 0.1f, sustain = 1.0f, release = 0.1f; // seconds, level
    };

    void setSampleRate (double newRate) noexcept { sampleRate = newRate; }

    void setParameters (const Parameters& p) noexcept
    {
        const bool newSustain = p.sustain != parameters.sustain;
        const bool decaying = state == State::decay;
        parameters = p;
        attackRate = rate (1.0f, p.attack);
        decayRate = rate (1.0f - p.sustain, p.decay);

        if ((state == State::attack && attackRate <= 0.0f)
            || (decaying && (decayRate <= 0.0f || value <= p.sustain)))
            goToNextState();

        // A level held, or a decay cut short, by the change glides to the new sustain.
        if (state == State::sustain && (newSustain || decaying) && value != p.sustain)
            glideStep = (float) ((p.sustain - value) / (SmoothRamp::controlSeconds * sampleRate));
    }

    bool isActive() const noexcept { return state != State::idle; }

    /** True while holding the sustain level: every sample until the next note-off or
        parameter change is that level. */
    bool isSustaining() const noexcept { return state == State::sustain && glideStep == 0.0f; }

    void reset() noexcept
    {
        value = 0.0f;
        glideStep = 0.0f;
        state = State::idle;
    }

    /** Starts the attack from the current value. */
    void noteOn() noexcept
    {
        glideStep = 0.0f;
        if (attackRate > 0.0f)
        {
            state = State::attack;
        }
        else if (decayRate > 0.0f)
        {
            value = 1.0f;
            state = State::decay;
        }
        else
        {
            value = parameters.sustain;
            state = State::sustain;
        }
    }

    /** Fades from the current value to 0 over the release time; resets if that time is 0. */
    void noteOff() noexcept
    {
        if (state == State::idle)
            return;

        if (parameters.release > 0.0f && value > 0.0f)
        {
            releaseRate = (float) (value / (parameters.release * sampleRate));
            state = State::release;
        }
        else
        {
            reset();
        }
    }

    float getNextSample() noexcept
    {
        switch (state)
        {
            case State::idle:
                return 0.0f;

            case State::attack:
                value += attackRate;
                if (value >= 1.0f)
                {
                    value = 1.0f;
                    goToNextState();
                }
                break;

            case State::decay:
                value -= decayRate;
                if (value <= parameters.sustain)
                {
                    value = parameters.sustain;
                    goToNextState();
                }
                break;

            case State::sustain:
                if (glideStep != 0.0f)
                {
                    value += glideStep;
                    if (glideStep > 0.0f ? value >= parameters.sustain : value <= parameters.sustain)
                    {
                        value = parameters.sustain;
                        glideStep = 0.0f;
                    }
                }
                else
                {
                    value = parameters.sustain;
                }
                break;

            case State::release:
                value -= releaseRate;
                if (value <= 0.0f)
                    reset();
                break;
        }

        return value;
    }

private:
    enum class State { idle, attack, decay, sustain, release };

    float rate (float distance, float seconds) const noexcept
    {
        return seconds > 0.0f ? (float) (distance / (seconds * sampleRate)) : -1.0f;
    }

    void goToNextState() noexcept
    {
        if (state == State::attack)
            state = decayRate > 0.0f ? State::decay : State::sustain;
        else if (state == State::decay)
            state = State::sustain;
    }

    Parameters parameters;
    double sampleRate = 44100.0;
    float attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;
    float glideStep = 0.0f; // per sample, toward a sustain level changed while held
    float value = 0.0f;
    State state = State::idle;
};

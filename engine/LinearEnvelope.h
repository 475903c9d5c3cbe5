#pragma once

// Linear attack-decay-sustain-release envelope with the same stages, rates and
// operations as juce::ADSR, with one difference: the release rate is fixed when
// the release starts (from the level reached and the release time), so
// parameters may be refreshed every block without cutting or stretching a note
// that was released during its attack or decay.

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
        parameters = p;
        attackRate = rate (1.0f, p.attack);
        decayRate = rate (1.0f - p.sustain, p.decay);

        if ((state == State::attack && attackRate <= 0.0f)
            || (state == State::decay && (decayRate <= 0.0f || value <= p.sustain)))
            goToNextState();
    }

    bool isActive() const noexcept { return state != State::idle; }

    /** True while holding the sustain level: every sample until the next note-off or
        parameter change is that level. */
    bool isSustaining() const noexcept { return state == State::sustain; }

    void reset() noexcept
    {
        value = 0.0f;
        state = State::idle;
    }

    /** Starts the attack from the current value. */
    void noteOn() noexcept
    {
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
                value = parameters.sustain;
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
    float value = 0.0f;
    State state = State::idle;
};

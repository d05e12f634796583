// Entry point: send the start-up checks at once, and mount the shell when
// they have answered. Until then the page shows the loading state that
// index.html draws before any script runs, so the shell's first frame is
// already the finished one instead of a second pass over a loading screen.
// The tokens, the base and the kit's common sheet come first, so the sheets the
// components import after them can refine what they set.
import './styles/tokens.css';
import './styles/base.css';
import './shared/kit.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { runStartupChecks, Shell } from './shell/Shell';

const root = document.getElementById('root');
if (root) {
  void runStartupChecks().then((start) =>
    createRoot(root).render(
      <StrictMode>
        <Shell start={start} />
      </StrictMode>,
    ),
  );
}

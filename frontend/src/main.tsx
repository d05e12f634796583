// Entry point: connect to the program (events, file dialogs) and mount the shell.
import { createRoot } from 'react-dom/client';
import { connectProgram } from './bridge';
import { Shell } from './shell/Shell';
import './styles/app.css';

connectProgram();

const root = document.getElementById('root');
if (root) createRoot(root).render(<Shell />);

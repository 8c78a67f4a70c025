"""The axes a result's plot() draws on, with matplotlib imported only when a plot is made."""


def axes_for(ax, figsize):
    """The axes given, or those of a new figure of the size given.

    Parameters
    ----------
    ax : matplotlib.axes.Axes or None
        The axes to draw on.
    figsize : tuple of float
        Width and height in inches of the new figure, when no axes are given.

    Returns
    -------
    matplotlib.axes.Axes
        The axes to draw on.
    """
    if ax is not None:
        return ax
    import matplotlib.pyplot as plt

    return plt.subplots(figsize=figsize)[1]
